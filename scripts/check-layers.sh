#!/usr/bin/env bash
# The engine's layering rules, checked on the sources (the test command runs
# this through CTest):
#   - engine/core is the ground floor: it includes no subsystem folder and
#     not the system area above them (engine/system);
#   - nothing under engine/ includes an outside platform library's header
#     (SDL, OpenAL, libsndfile, Bullet, libcurl, wxWidgets, GL, X11, FFmpeg,
#     FreeType):
#     the engine reaches those through our own layers in platform/.
# Prints every include that breaks a rule and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
report() {
  echo "$1"
  echo "$2" | sed 's/^/  /'
  status=1
}

upward=$(grep -rnE '#[[:space:]]*include[[:space:]]*"(system|world|render|physics|input|audio|ui|net|pathfinding)/' \
  engine/core --include='*.h' --include='*.cpp' || true)
[ -z "$upward" ] || report "engine/core includes a subsystem or the system area:" "$upward"

platform=$(grep -rnE '#[[:space:]]*include[[:space:]]*[<"](SDL|AL/|al\.h|alc\.h|sndfile|btBullet|Bullet[A-Za-z]*/|LinearMath/|curl/|wx/|GL/|epoxy/|X11/|libav|libsw|ft2build|freetype)' \
  engine --include='*.h' --include='*.cpp' || true)
[ -z "$platform" ] || report "engine/ includes an outside platform library's header:" "$platform"

[ $status -eq 0 ] && echo "layers: engine/core stands alone; engine/ includes no platform library"
exit $status
