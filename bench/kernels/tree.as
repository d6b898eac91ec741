// A class-heavy tree walk: build binary trees and count their nodes.
class TreeNode {
    public var left:TreeNode;
    public var right:TreeNode;
    public function TreeNode(l:TreeNode, r:TreeNode) { left = l; right = r; }
    public function count():int {
        return 1 + (left ? left.count() : 0) + (right ? right.count() : 0);
    }
}
function make(depth:int):TreeNode {
    return depth == 0 ? new TreeNode(null, null) : new TreeNode(make(depth - 1), make(depth - 1));
}
var total:int = 0;
for (var r:int = 0; r < 20; ++r)
    total += make(14).count();
trace(total);
