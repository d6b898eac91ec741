#!/bin/sh
# scripts/build-app on an application whose build fails: the compiler's own
# FILE:LINE:COLUMN lines come after the progress lines, plainly, without the
# build tool's failure block and its long command line, which the log keeps;
# the status is 1 and the last line says where the whole output is. The
# build tool is a stand-in that fails the way ninja does, in a build folder
# that already knows the application (so nothing is configured).
# Usage: build_app_errors.sh PROJECT_DIR
set -u
project=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
mkdir -p "$work/bin" "$work/build" "$work/my-app"
app=$(cd "$work/my-app" && pwd)
echo "TUVO_APPS:STRING=$app" > "$work/build/CMakeCache.txt"
command=$(printf '/usr/bin/c++ -I/work/tree%.0s' $(seq 40))
cat > "$work/bin/cmake" <<SH
#!/bin/sh
echo "[1/3] Compiling the script block app_my_app"
echo "FAILED: app_my_app.abc"
echo "cd /build && $command -c app_my_app.cpp"
echo "$app/src/Main.as:12:5: error: access of undefined property lineStyel"
echo "ninja: build stopped: subcommand failed."
exit 1
SH
chmod +x "$work/bin/cmake"
out=$(PATH="$work/bin:$PATH" TUVO_BUILD_DIR="$work/build" "$project/scripts/build-app" "$app" 2>&1)
status=$?
[ $status -eq 1 ] || fail "status $status: $out"
expected="[1/3] Compiling the script block app_my_app
$app/src/Main.as:12:5: error: access of undefined property lineStyel
scripts/build-app: my-app does not build (the build's whole output: $work/build/build-app-my-app.log)"
[ "$out" = "$expected" ] || fail "the output was:
$out"
grep -q "^FAILED: app_my_app.abc" "$work/build/build-app-my-app.log" || fail "the log does not keep the build's output"
echo "a failed build shows the compiler's lines alone"
