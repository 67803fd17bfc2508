#!/usr/bin/env bash
# The layer check catches what it is there for: in a copy of the tree, each
# forbidden include is planted once (also in folders made after the check was
# written) and the check must fail on it; the untouched copy must pass.
set -uo pipefail
src=${1:?usage: layers_plant_test.sh SRC_DIR LAYERS_TEST}
check=${2:?usage: layers_plant_test.sh SRC_DIR LAYERS_TEST}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src" "$work/pristine"  # planted into, each plant undone after

failed=0
# file (relative to src), the include line to plant there
plants=(
  "core/numeric.cpp|#include \"app/model/channel_model.h\""
  "core/numeric.cpp|#include <QString>"
  "measurements/measurement.cpp|#include \"gui/util.h\""
  "backend/api.cpp|#include \"app/model/observable.h\""
  "backend/api.cpp|#include <QWidget>"
  "app/model/channel_model.cpp|#include \"gui/global_state.h\""
  "app/model/channel_model.cpp|#include <QWidget>"
  "app/model/channel_model.cpp|#include <QImage>"
  "app/model/channel_model.cpp|#include <QtWidgets/QLabel>"
  "app/a_new_part/part.cpp|#include <QDialog>"
  "gui/screen/screen.cpp|#include \"gui/tools/fft.h\""
  "gui/screen/trace.cpp|#include \"gui/measurements/measurements.h\""
  "gui/screen/axis.cpp|#include \"gui/bottombar.h\""
  "gui/screen/cdf.cpp|#include \"gui/channel/channel.h\""
  "gui/screen/cdf.cpp|#include \"gui/a_new_panel/panel.h\""
  "gui/tools/fft.cpp|#include \"gui/screen/screen.h\""
  "gui/measurements/measurements.cpp|#include \"gui/screen/screen.h\""
  "gui/channel/channel.cpp|#include \"gui/screen/util.h\""
  "gui/sidebar.cpp|#include \"gui/screen/screen.h\""
  "gui/a_new_panel/panel.cpp|#include \"gui/screen/screen.h\""
)

run_check() {  # tree
  bash "$check" "$1" >/dev/null 2>&1
}

tree=$work/pristine
if ! run_check "$tree"; then
  echo "the untouched tree fails the check:"
  bash "$check" "$tree"
  failed=1
fi
for plant in "${plants[@]}"; do
  file=$tree/${plant%%|*}
  line=${plant#*|}
  dir=$(dirname "$file")
  new_dir=0
  [[ -d $dir ]] || { mkdir -p "$dir"; new_dir=1; }
  had=0
  [[ -e $file ]] && { cp "$file" "$work/saved"; had=1; }
  echo "$line" >>"$file"
  if run_check "$tree"; then
    echo "not caught: $line in ${plant%%|*}"
    failed=1
  fi
  if ((had)); then cp "$work/saved" "$file"; else rm -f "$file"; fi
  ((new_dir)) && rm -rf "$dir"
done
if ((failed)); then echo "layer plants: 0 passed, 1 failed"; else echo "layer plants: ${#plants[@]} caught"; fi
exit $failed
