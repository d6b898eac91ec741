// StageProbe: finds display objects of a stage by their instance names, as
// a tester names what a user sees ("homeBtns.TrubleBtn", "popup1.xbox"),
// and tells where they are and what scripts see of them. A path is instance
// names separated by dots; each name is looked for anywhere below the object
// the name before it found (the first in paint order, depth first), so that
// objects whose parents scripts made (and named "instance" and a number)
// are reached through the named objects around them. Read only: nothing of
// the tree or of its script objects changes.
#pragma once

#include <string>

namespace tuvo {

class DisplayList;
class DisplayNode;

// Which objects a search may go through and end on.
enum class ProbeReach { Visible, All };

// The object at the path, or null. With ProbeReach::Visible only objects
// that are visible, and whose ancestors are, are searched and found.
DisplayNode* findObjectAtPath(DisplayList* list, const std::string& path, ProbeReach reach);

// Where a tap reaches the object, in window pixels: the centre of its
// bounds (its subtree's, strokes included) when the object is what lies
// topmost there, else the point nearest the centre of a grid over the
// bounds where it is (a pair of pictures with a gap between them), else
// the centre, where whatever covers it takes the tap. False when it has no
// bounds.
bool objectTapPoint(DisplayList* list, DisplayNode* node, double& x, double& y);

// What scripts see of the object, on one line: its string form, then
// visible, alpha, x, y, scaleX and scaleY as their properties read, where
// its origin lies on the stage ("stage=X,Y", window pixels to a quarter
// pixel or better), and the text of a text field as a quoted string ("\r", "\n", "\"" and "\\" escaped). Runs inside a
// player entry; a property that raises is left out.
std::string describeObject(DisplayNode* node);

}  // namespace tuvo
