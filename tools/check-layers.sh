#!/usr/bin/env bash
# The engine's folders form one strict order; a file may include headers of
# its own layer or of layers below it, never above:
#   TesviaEngineExport.h < os < value < log < transport < bridge < TesviaEngine.h
#   < capi (the C interface, with its header TesviaEngineC.h)
# Quoted includes are resolved against the including file's folder. A folder
# that is not in the order fails too, so a new one must be placed in it.
#   tools/check-layers.sh [engine-dir]    check (default: engine/ of this checkout)
#   tools/check-layers.sh --self-test     the check must pass on this tree and
#                                         fail on a copy with an edge planted against the order
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

rank_of() { # path relative to the engine folder -> rank, or nothing when unplaced
  case "$1" in
    TesviaEngineExport.h) echo 0 ;;
    os/*) echo 1 ;;
    value/*) echo 2 ;;
    log/*) echo 3 ;;
    transport/*) echo 4 ;;
    bridge/*) echo 5 ;;
    TesviaEngine.h) echo 6 ;;
    TesviaEngineC.h|capi/*) echo 7 ;;
  esac
}

check() {
  local engine bad=0 file rel from inc target trel to
  engine="$(cd "$1" && pwd)"
  while IFS= read -r file; do
    rel="${file#"$engine"/}"
    from="$(rank_of "$rel")"
    if [ -z "$from" ]; then
      echo "layers: $rel lies in no layer of the order"; bad=1; continue
    fi
    while IFS= read -r inc; do
      target="$(realpath -m "$(dirname "$file")/$inc")"
      case "$target" in
        "$engine"/*) ;;
        *) continue ;; # third-party or outside headers
      esac
      trel="${target#"$engine"/}"
      to="$(rank_of "$trel")"
      if [ -z "$to" ]; then
        echo "layers: $rel includes $inc, which lies in no layer of the order"; bad=1
      elif [ "$to" -gt "$from" ]; then
        echo "layers: $rel includes $inc from a layer above its own"; bad=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done < <(find "$engine" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
  return $bad
}

if [ "${1:-}" = --self-test ]; then
  check "$ROOT/engine" || { echo "layers: this tree breaks the order"; exit 1; }
  scratch="$(mktemp -d)"; trap 'rm -rf "$scratch"' EXIT
  cp -r "$ROOT/engine" "$scratch/engine"
  printf '#include "../bridge/TesviaBridge.h"\n' >> "$scratch/engine/value/ASObject.cpp"
  if check "$scratch/engine" >/dev/null; then
    echo "layers: a planted edge from value to bridge went unnoticed"; exit 1
  fi
  echo "layers: ok (and a planted edge is refused)"
  exit 0
fi
check "${1:-$ROOT/engine}" && echo "layers: ok"
