#!/usr/bin/env bash
# The layers of the source tree: the core includes neither the engine, the
# GUI nor Qt; the engine includes no GUI and no Qt beyond Core and
# SerialPort. Prints every offending line and fails on any.
src=${1:?usage: layers_test.sh SRC_DIR}
bad=0
check() {  # folder, pattern, why
  local hits
  hits=$(grep -rnHE "^\s*#\s*include\s*[<\"]($2)" "$src/$1" 2>/dev/null)
  if [[ -n $hits ]]; then
    echo "$3:"
    echo "$hits"
    bad=1
  fi
}
check core 'backend/|gui/|Q[A-Za-z]|qt' "the core includes a higher layer or Qt"
check measurements 'backend/|gui/|Q[A-Za-z]|qt' "the measurement library includes a higher layer or Qt"
check backend 'gui/|QtGui|QtWidgets|QtOpenGL|QWidget|QOpenGL|QImage|QPainter|QColor|QGuiApplication|QApplication' \
  "the engine includes the GUI or a display"
# Inside the GUI: the state models are plain C++; the display reads them and
# never a panel; panels ask for repaints through the models, never by
# including the display.
check gui/model 'Q[A-Za-z]|qt|gui/(channel|timebase|trigger|acquisition|cursors|components|screen)/' \
  "a state model includes Qt, a widget or the display"
panels='gui/(channel|timebase|trigger|acquisition|cursors|components)/|gui/(sidebar|sidebar_content|topbar|bottombar|top_content|menubar)\.h'
check gui/screen "$panels" "the display includes a panel"
for panel in channel timebase trigger acquisition cursors components; do
  check "gui/$panel" 'gui/screen/' "a panel includes the display"
done
for file in sidebar.cpp sidebar_content.cpp topbar.cpp bottombar.cpp menubar.cpp; do
  check "gui/$file" 'gui/screen/' "a panel includes the display"
done
if [[ $bad == 0 ]]; then echo "layers: 1 passed, 0 failed"; else echo "layers: 0 passed, 1 failed"; fi
exit $bad
