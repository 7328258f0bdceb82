// The COM kit of our in-process servers (no framework library): object and
// factory helpers, module count, dispatch through the module's type library,
// small owners, registrar, registry text. See each header for its threads
// and ownership.
#pragma once

#include "ComDispatch.h"
#include "ComModule.h"
#include "ComObject.h"
#include "ComOwners.h"
#include "ComRegText.h"
#include "ComRegistrar.h"
