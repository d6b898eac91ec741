// Binary trees in C++: nodes from new, freed with delete after each walk.
#include <string>

#include "bench/programs/BenchPrograms.h"

namespace tuvo::bench {

namespace {

// Full binary trees are built, counted node by node and freed again, many short-lived ones while a
// single long-lived tree stays in memory. Each tree passes through checkAndRelease once and must
// not be used afterwards. A node has both children or neither, so the walks test only the left
// one.
struct TreeNode {
    TreeNode* left;
    TreeNode* right;

    // A full tree of depth d gives 2^(d+1) - 1, so depth 4 gives 31.
    int check() const { return left == nullptr ? 1 : 1 + left->check() + right->check(); }

    static TreeNode* bottomUp(int depth) {
        if (depth > 0)
            return new TreeNode{bottomUp(depth - 1), bottomUp(depth - 1)};
        return new TreeNode{nullptr, nullptr};
    }
};

// The children go first, because their pointers are lost with the node.
void release(TreeNode* node) {
    if (node->left != nullptr) {
        release(node->left);
        release(node->right);
    }
    delete node;
}

int checkAndRelease(TreeNode* tree) {
    int check = tree->check();
    release(tree);
    return check;
}

}  // namespace

std::string binarytreesProgram() {
    const int maxDepth = 16;
    const int stretchDepth = maxDepth + 1;
    std::string out = "stretch tree of depth " + std::to_string(stretchDepth) +
                      "\t check: " + std::to_string(checkAndRelease(TreeNode::bottomUp(stretchDepth))) + "\n";
    TreeNode* longLived = TreeNode::bottomUp(maxDepth);
    for (int depth = 4; depth <= maxDepth; depth += 2) {
        // Depth 4 gets 65536 trees and depth 16 gets 16, so each line allocates about two million
        // nodes.
        int iterations = 1 << (maxDepth - depth + 4);
        int check = 0;
        for (int i = 0; i < iterations; i++)
            check += checkAndRelease(TreeNode::bottomUp(depth));
        out += std::to_string(iterations) + "\t trees of depth " + std::to_string(depth) +
               "\t check: " + std::to_string(check) + "\n";
    }
    out += "long lived tree of depth " + std::to_string(maxDepth) +
           "\t check: " + std::to_string(checkAndRelease(longLived)) + "\n";
    return out;
}

}  // namespace tuvo::bench
