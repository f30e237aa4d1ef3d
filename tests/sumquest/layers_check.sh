#!/bin/sh
# sumquest's layers, checked on the sources: each folder includes only the
# layers below it, the places and the activities never include one another,
# and no activity includes another (what they share sits in
# activities/common).
#   shell <- world <- places, activities/common <- activities/<name> <- the game
# Headers of another folder are included by their path below sumquest/; a
# header named bare must be a sibling in the same folder (or QorCore's).
src=${1:?usage: layers_check.sh SUMQUEST_SOURCE_DIR}
status=0

includes() {
    grep -rnE '^#include "' "$@" --include='*.cpp' --include='*.h'
}

# forbid FOLDER PATTERN WHY: no file of FOLDER may include a header matching
# PATTERN.
forbid() {
    folder=$1 pattern=$2 why=$3
    if [ ! -d "$src/$folder" ]; then
        echo "$folder: the folder is missing" >&2
        status=1
        return
    fi
    found=$(includes "$src/$folder" | grep -E "#include \"($pattern)")
    if [ -n "$found" ]; then
        echo "$folder: $why" >&2
        echo "$found" >&2
        status=1
    fi
}

forbid shell 'world/|places/|activities/' "the shell includes a layer above it"
forbid world 'places/|activities/' "the world includes a place or an activity"
forbid places 'activities/' "a place includes an activity"
forbid activities/common 'places/|activities/' "the activities' shared code includes a place or an activity"
for dir in "$src"/activities/*/; do
    name=$(basename "$dir")
    [ "$name" = common ] && continue
    found=$(includes "$dir" | grep -E '#include "(places/|activities/)' | grep -vE "#include \"activities/(common|$name)/")
    if [ -n "$found" ]; then
        echo "activities/$name: an activity includes a place or another activity" >&2
        echo "$found" >&2
        status=1
    fi
done

# A header named bare resolves beside the including file; one that names a
# game header of another folder would only build through a stray include
# path, so it is refused.
for h in $(cd "$src" && find shell world places activities -name '*.h'); do
    name=$(basename "$h") home=$(dirname "$h")
    found=$(includes "$src/shell" "$src/world" "$src/places" "$src/activities" "$src"/*.cpp "$src"/*.h \
            | grep "#include \"$name\"" | grep -v "^$src/$home/[^/]*:")
    if [ -n "$found" ]; then
        echo "$h is included by its bare name outside $home/" >&2
        echo "$found" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "sumquest's layers hold"
exit $status
