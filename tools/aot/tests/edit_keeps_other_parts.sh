#!/bin/sh
# A program of three files compiled the way an application is (as3c
# --stable-pools, aot with a part per file), then again after one line of
# one class gained a new string and a name another file uses too: only that
# class's part and the block's file change, and aot leaves the other parts'
# files untouched (their times too), so the build compiles one part again.
# Usage: edit_keeps_other_parts.sh AS3C AOT BUILTIN_ABC SHELL_ABC
set -u
as3c=$1
aot=$2
builtin=$3
shell=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
mkdir -p "$work/src/lib" "$work/out"
cat > "$work/src/Main.as" <<'AS'
package {
    import lib.Alpha;
    import lib.Beta;
    trace(new Alpha().describe() + " " + new Beta().describe());
}
AS
cat > "$work/src/lib/Alpha.as" <<'AS'
package lib {
    public class Alpha {
        private var items:Array = [1, 2, 3];
        public function describe():String {
            return "alpha " + items.join("-");
        }
    }
}
AS
cat > "$work/src/lib/Beta.as" <<'AS'
package lib {
    public class Beta {
        private var names:Array = ["x", "y"];
        public function describe():String {
            var text:String = "beta";
            for (var i:int = 0; i < names.length; i++)
                text += " " + names[i].toUpperCase();
            return text;
        }
    }
}
AS
build() {
    "$as3c" --no-default-deps -L "$builtin" -L "$shell" --stable-pools -sp "$work/src" -o "$work/out/p.abc" \
        "$work/src/Main.as" || fail "as3c failed"
    "$aot" --name p --parts 8 -o "$work/out/p.cpp" "$work/out/p.abc" || fail "aot failed"
}
build
part_of() { grep -l "$1" "$work"/out/p_part*.cpp; }
alpha=$(part_of "^// lib.Alpha\|^// Alpha/describe")
beta=$(part_of "^// Beta/describe")
[ -n "$alpha" ] && [ -n "$beta" ] && [ "$alpha" != "$beta" ] || fail "Alpha and Beta do not have parts of their own"
mkdir "$work/before"
cp -p "$work"/out/*.cpp "$work/before/"
sleep 1
sed -i 's/            return "alpha " + items.join("-");/            trace("alpha has " + items.length);\n&/' \
    "$work/src/lib/Alpha.as"
grep -q "alpha has" "$work/src/lib/Alpha.as" || fail "the edit was not made"
build
changed=""
for f in "$work"/out/p_part*.cpp; do
    old="$work/before/$(basename "$f")"
    cmp -s "$f" "$old" || changed="$changed $(basename "$f")"
    if cmp -s "$f" "$old" && [ "$f" -nt "$old" ]; then
        fail "$(basename "$f") is unchanged but was written again"
    fi
done
[ "$changed" = " $(basename "$alpha")" ] || fail "parts changed:$changed (expected $(basename "$alpha") alone)"
cmp -s "$work/out/p.cpp" "$work/before/p.cpp" && fail "the block's file did not change"
echo "one edit of Alpha changed $(basename "$alpha") alone"
