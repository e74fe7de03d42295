#!/bin/sh
# The house goes one way up: platform at the bottom includes only platform; textkit includes
# platform and textkit; scene, compact and model sit side by side on textkit and never include
# each other; gltf stands on model and may ask scene's material library and object list; run,
# on top, may include them all. A source that includes against these rules is named with its
# line. Usage: include_rules.sh SOURCE_DIR
set -eu
cd "$1"
status=0
for room in platform textkit scene compact model gltf run; do
    case $room in
    platform) allowed="platform" ;;
    textkit) allowed="platform textkit" ;;
    scene) allowed="platform textkit scene" ;;
    compact) allowed="platform textkit compact" ;;
    model) allowed="platform textkit model" ;;
    gltf) allowed="platform textkit scene model gltf" ;;
    run) allowed="platform textkit scene compact model gltf run" ;;
    esac
    for file in $room/*.h $room/*.cpp; do
        [ -e "$file" ] || continue
        # Every #include "room/name": the room it reaches must be allowed.
        bad=$(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
            while IFS= read -r line; do
                target=$(printf '%s\n' "$line" | sed 's/^[0-9]*:[^"]*"\([^"/]*\)\/.*/\1/')
                case " $allowed " in
                *" $target "*) ;;
                *) printf '%s:%s\n' "$file" "$line" ;;
                esac
            done)
        if [ -n "$bad" ]; then
            printf 'include_rules: reaches up or sideways: %s\n' "$bad"
            status=1
        fi
    done
done
[ $status = 0 ] && echo "include_rules: every include goes one way up"
exit $status
