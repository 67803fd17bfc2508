#!/usr/bin/env bash
# The layers of the source tree, read from its folders so that a folder added
# later is covered too:
#   core, measurements  no Qt, nothing above them;
#   backend (engine)    no application layer or GUI; Qt Core and SerialPort only;
#   app                 no GUI; Qt Core and Network at most (no widget, no display);
#   gui/screen          the display: no panel, tool or bar (any other gui
#                       folder, or a top-level widget file);
#   every other gui folder, and every top-level widget file, is a panel or a
#   tool: none includes the display. The window's frame (content,
#   main_window) holds the display and the command line (capture) renders it
#   offscreen: they may.
# Prints every offending line and fails on any.
set -uo pipefail
src=${1:?usage: layers_test.sh SRC_DIR [QT_INCLUDE_DIR]}
qt=${2:-$(pkg-config --variable=includedir Qt6Core)}
bad=0

# Prints "file:line:text" for each include of a header matching an extended regex.
includes() {  # path pattern
  grep -rnHE "^\s*#\s*include\s*[<\"]($2)" "$1" 2>/dev/null
}
fail() {  # why, hits
  if [[ -n $2 ]]; then
    echo "$1:"
    echo "$2"
    bad=1
  fi
}
# Qt headers (<QFoo>, <QtModule/...>) that are not in the given Qt modules.
qt_beyond() {  # path module...
  local path=$1 line header module ok
  shift
  while IFS= read -r line; do
    header=$(sed -E 's/.*#\s*include\s*<([^>]+)>.*/\1/' <<<"$line")
    ok=0
    for module in "$@"; do
      if [[ -e $qt/$module/$header || $header == "$module/"* || $header == "$module" ]]; then ok=1; fi
    done
    ((ok)) || echo "$line"
  done < <(includes "$path" 'Q[A-Za-z]')
}

for lib in core measurements; do
  fail "the $lib layer includes a higher layer or Qt" "$(includes "$src/$lib" 'backend/|app/|gui/|Q[A-Za-z]|qt')"
done
fail "the engine includes the application layer or the GUI" "$(includes "$src/backend" 'app/|gui/')"
fail "the engine includes Qt beyond Core and SerialPort" "$(qt_beyond "$src/backend" QtCore QtSerialPort)"
fail "the application layer includes the GUI" "$(includes "$src/app" 'gui/')"
fail "the application layer includes Qt beyond Core and Network (a widget or a display)" "$(qt_beyond "$src/app" QtCore QtNetwork)"

# The GUI's groups, from the tree.
folders=()
for d in "$src"/gui/*/; do folders+=("$(basename "$d")"); done
widget_files=()
for h in "$src"/gui/*.h; do
  grep -qE 'class \w+ : public Q(Widget|MainWindow|MenuBar|Dialog|GroupBox|ScrollArea|Frame)\b' "$h" &&
    widget_files+=("$(basename "$h" .h)")
done
frame='content|main_window'

others=()
for f in "${folders[@]}"; do [[ $f != screen ]] && others+=("$f"); done
widgets=$(IFS='|'; echo "${widget_files[*]}")
# Any other gui folder, also one the tree does not hold yet.
fail "the display includes a panel, a tool or the bar" \
  "$(includes "$src/gui/screen" "gui/[A-Za-z0-9_]+/|gui/($widgets)\.h" | grep -vE '#\s*include\s*"gui/screen/')"
for f in "${others[@]}"; do
  [[ $f == capture ]] && continue
  fail "a panel or tool (gui/$f) includes the display" "$(includes "$src/gui/$f" 'gui/screen/')"
done
for w in "${widget_files[@]}"; do
  [[ $w =~ ^($frame)$ ]] && continue
  for file in "$src/gui/$w.h" "$src/gui/$w.cpp"; do
    [[ -e $file ]] && fail "a panel (gui/$w) includes the display" "$(includes "$file" 'gui/screen/')"
  done
done

if [[ $bad == 0 ]]; then echo "layers: 1 passed, 0 failed"; else echo "layers: 0 passed, 1 failed"; fi
exit $bad
