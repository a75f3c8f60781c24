#!/usr/bin/env bash
# The layer check on small trees of its own: each case is a file, the include it holds, and
# whether the check passes. The real tree is checked by the test include_layers.
set -euo pipefail
check=$1
cases=(
  # file                         include                       passes
  "game/shell/a.cpp              port/b.h                      yes"
  "port/a.cpp                    platform/b.h                  yes"
  "port/a.cpp                    backends/common/b.h           yes"
  "platform/a.cpp                host/win/b.h                  yes"
  "backends/glide/a.cpp          backends/common/b.h           yes"
  "tests/port/a.cpp              game/sim/b.h                  yes"
  "port/a.cpp                    game/shell/b.h                no"
  "port/sub/a.cpp                ../../game/shell/b.h          no"
  "platform/a.cpp                port/b.h                      no"
  "host/dplay/a.cpp              platform/b.h                  no"
  "backends/glide/a.cpp          backends/software/b.h         no"
  "backends/common/a.cpp         port/b.h                      no"
  "settings/a.cpp                port/b.h                      no"
  "newfolder/a.cpp               host/b.h                      no"
  "game/sim/a.cpp                game/world/b.h                yes"
  "game/render/a.cpp             game/sim/b.h                  yes"
  "game/frontend/a.cpp           game/sim/b.h                  yes"
  "game/shell/a.cpp              game/frontend/b.h             yes"
  "game/main/a.cpp               game/shell/b.h                yes"
  "game/world/a.cpp              game/sim/b.h                  no"
  "game/sim/a.cpp                game/shell/b.h                no"
  "game/sim/a.cpp                game/render/b.h               no"
  "game/sim/a.cpp                ../frontend/b.h               no"
  "game/render/a.cpp             game/frontend/b.h             no"
  "game/frontend/a.cpp           game/render/b.h               no"
  "game/frontend/a.cpp           game/shell/b.h                no"
  "game/newfolder/a.cpp          game/world/b.h                no"
)
failures=0
for c in "${cases[@]}"; do
  read -r file inc passes <<< "$c"
  root=$(mktemp -d)
  target=$(realpath -m --relative-to="$root" "$root/$(dirname "$file")/$inc")
  [[ "$inc" == ../* ]] || target=$inc
  mkdir -p "$root/$(dirname "$file")" "$root/$(dirname "$target")"
  touch "$root/$target"
  printf '#include "%s"\n' "$inc" > "$root/$file"
  if bash "$check" "$root" > /dev/null 2>&1; then got=yes; else got=no; fi
  if [ "$got" != "$passes" ]; then
    echo "FAILED: $file including $inc: passes=$got, wanted $passes"
    failures=$((failures + 1))
  fi
  rm -rf "$root"
done
[ "$failures" -eq 0 ] && echo "every case as wanted"
