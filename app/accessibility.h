// What screen readers and keyboard users get of the main window beyond what the widgets give
// by themselves: the window as a frame, the grids and pictures named, the sort choice as a group
// labelled "Sort:", and a key that opens the tileset picture's menu.
#pragma once

class TVrellinDBForm;

namespace app {

// Names the controls, ties "Sort:" to its buttons and adds the menu keys (Menu, Shift+F10) to
// the tileset grid and the detail boxes. Called once the controls exist.
void setUpAccessibility(TVrellinDBForm &form);

} // namespace app
