// Binary trees: many short-lived trees built bottom up and walked, beside
// one long-lived tree; allocation and field access on a small class.
class TreeNode {
    public var left:TreeNode;
    public var right:TreeNode;

    public function TreeNode(left:TreeNode, right:TreeNode) {
        this.left = left;
        this.right = right;
    }

    public function check():int {
        if (left == null)
            return 1;
        return 1 + left.check() + right.check();
    }

    public static function bottomUp(depth:int):TreeNode {
        if (depth > 0)
            return new TreeNode(bottomUp(depth - 1), bottomUp(depth - 1));
        return new TreeNode(null, null);
    }
}

var maxDepth:int = 16;
var stretchDepth:int = maxDepth + 1;
trace("stretch tree of depth " + stretchDepth + "\t check: " + TreeNode.bottomUp(stretchDepth).check());
var longLived:TreeNode = TreeNode.bottomUp(maxDepth);
for (var depth:int = 4; depth <= maxDepth; depth += 2) {
    var iterations:int = 1 << (maxDepth - depth + 4);
    var check:int = 0;
    for (var i:int = 0; i < iterations; i++)
        check += TreeNode.bottomUp(depth).check();
    trace(iterations + "\t trees of depth " + depth + "\t check: " + check);
}
trace("long lived tree of depth " + maxDepth + "\t check: " + longLived.check());
