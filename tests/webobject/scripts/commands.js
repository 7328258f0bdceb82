// A script client of TesviaBarX.TesviaJSFunc, as a desktop script host runs
// it: creates the object by both ProgIDs and calls both methods. Exit code 0
// when every call went through, 1 (with the error on standard output) when
// one raised an error.
var step = "create";
try {
    var func = new ActiveXObject("TesviaBarX.TesviaJSFunc");
    step = "TesviaDownLoad";
    func.TesviaDownLoad("fetch http://media.example/ring.mp3");
    step = "TesviaInstallApp";
    func.TesviaInstallApp("install \"C:\\Apps\\theme.sis\"");
    step = "TesviaDownLoad empty";
    func.TesviaDownLoad("");
    step = "TesviaInstallApp outside the code page";
    func.TesviaInstallApp("caf\u00e9 \u4e2d\uff02");
    step = "create versioned";
    var versioned = new ActiveXObject("TesviaBarX.TesviaJSFunc.1");
    step = "versioned TesviaDownLoad";
    versioned.TesviaDownLoad("versioned");
} catch (e) {
    WScript.Echo(step + ": " + e.message + " (" + (e.number >>> 0).toString(16) + ")");
    WScript.Quit(1);
}
WScript.Quit(0);
