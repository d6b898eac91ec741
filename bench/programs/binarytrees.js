// Binary trees: many short-lived trees built bottom up and walked, beside
// one long-lived tree; allocation and field access on a small class.
"use strict";
class TreeNode {
    constructor(left, right) {
        this.left = left;
        this.right = right;
    }

    check() {
        if (this.left === null)
            return 1;
        return 1 + this.left.check() + this.right.check();
    }

    static bottomUp(depth) {
        if (depth > 0)
            return new TreeNode(TreeNode.bottomUp(depth - 1), TreeNode.bottomUp(depth - 1));
        return new TreeNode(null, null);
    }
}

const maxDepth = 16;
const stretchDepth = maxDepth + 1;
console.log("stretch tree of depth " + stretchDepth + "\t check: " + TreeNode.bottomUp(stretchDepth).check());
const longLived = TreeNode.bottomUp(maxDepth);
for (let depth = 4; depth <= maxDepth; depth += 2) {
    const iterations = 1 << (maxDepth - depth + 4);
    let check = 0;
    for (let i = 0; i < iterations; i++)
        check += TreeNode.bottomUp(depth).check();
    console.log(iterations + "\t trees of depth " + depth + "\t check: " + check);
}
console.log("long lived tree of depth " + maxDepth + "\t check: " + longLived.check());
