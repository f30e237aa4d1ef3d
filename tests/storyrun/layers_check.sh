#!/bin/sh
# storyrun's layers, checked on the sources: each folder includes only the
# layers below it, world, view and panorama never include one another, and
# only the platform layer includes host/ (besides the byte-order helper every
# record reader shares).
#   platform <- script <- world, view, panorama <- engine <- the program
src=${1:?usage: layers_check.sh STORYRUN_SOURCE_DIR}
status=0

# forbid FOLDER PATTERN WHY: no file of FOLDER may include a header matching
# PATTERN.
forbid() {
    folder=$1 pattern=$2 why=$3
    [ -d "$src/$folder" ] || return 0
    found=$(grep -rnE "^#include \"($pattern)" "$src/$folder" --include='*.cpp' --include='*.h' \
            | grep -v '"host/bytes.h"')
    if [ -n "$found" ]; then
        echo "$folder: $why" >&2
        echo "$found" >&2
        status=1
    fi
}

forbid platform 'script/|world/|view/|panorama/|engine/' "the platform layer includes a layer above it"
forbid script 'world/|view/|panorama/|engine/|host/' "the script core includes a layer above it, or host/"
forbid world 'view/|panorama/|engine/|host/' "the world objects include view, panorama, the engine or host/"
forbid view 'world/|panorama/|engine/|host/' "the stage view includes world, panorama, the engine or host/"
forbid panorama 'world/|view/|engine/|host/' "the panorama includes world, view, the engine or host/"
forbid engine 'host/' "the engine reaches host/ without the platform layer"
found=$(grep -nE '^#include "host/' "$src/main.cpp" | grep -v '"host/bytes.h"')
if [ -n "$found" ]; then
    echo "the program's entry reaches host/ without the platform layer" >&2
    echo "$found" >&2
    status=1
fi

# Headers of the engine folder are included by name; none may be included
# from below it.
for h in "$src"/engine/*.h; do
    name=$(basename "$h")
    for folder in platform script world view panorama; do
        [ -d "$src/$folder" ] || continue
        found=$(grep -rn "^#include \"$name\"" "$src/$folder" --include='*.cpp' --include='*.h')
        if [ -n "$found" ]; then
            echo "$folder includes the engine's $name" >&2
            echo "$found" >&2
            status=1
        fi
    done
done
[ $status -eq 0 ] && echo "storyrun's layers hold"
exit $status
