#pragma once

#include <functional>
#include <string>

// Drops a list of addresses at a point of the screen the way another program's drag would,
// over the XDND protocol, from an X connection of its own. The target is the innermost
// window under the point that accepts drops, as drag sources that look past the top-level
// window find it. pump runs the test's own message loop while the drop waits for answers.
//
// Gives true when the target took the drop.
bool dropAddresses (int rootX, int rootY, const std::string& uriList, const std::function<void()>& pump);
