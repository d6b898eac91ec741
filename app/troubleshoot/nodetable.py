#!/usr/bin/env python3
"""The troubleshooting trees' node table (nodes.table), and the classes the
build makes of it: one ActionScript class of DecisionNode per node, all in
one source file.

    nodetable.py nodes.table OUT.as
"""
import shlex
import sys

PACKAGE = "source.Troubleshoot"
# Handlers DecisionNode has: a node table names them, the class reuses them.
BASE_HANDLERS = {"pcnote": "toPCnote", "macnote": "toMacnote"}


class TableError(Exception):
    pass


class Button:
    def __init__(self, child, handler, target, keeps):
        self.child = child
        self.handler = handler
        self.target = target
        self.keeps = keeps

    def result_code(self):
        return self.target[len("result:"):] if self.target.startswith("result:") else None


class Node:
    def __init__(self, name, package, content, boxes, tints, line):
        self.name = name
        self.package = PACKAGE if package == "." else PACKAGE + "." + package
        self.content = content
        self.boxes = boxes  # ("n", "t", "u", "v") as written, or None
        self.tints = tints  # four letters, or None
        self.line = line
        self.buttons = []
        self.once = False
        self.scrim = False
        self.pctrace = False
        self.traces = []
        self.offstage = []  # (child, handler)
        self.unwired = []

    def qualified(self):
        return self.package + "." + self.name


def _notes(node, words):
    i = 0
    while i < len(words):
        word = words[i]
        i += 1
        if word in ("once", "scrim", "pctrace"):
            setattr(node, word, True)
        elif word == "trace":
            while i < len(words) and words[i] not in ("once", "scrim", "pctrace", "offstage", "unwired", "trace"):
                node.traces.append(words[i])
                i += 1
        elif word in ("offstage", "unwired") and i < len(words):
            items = words[i].split(",")
            i += 1
            if word == "unwired":
                node.unwired += items
            else:
                for item in items:
                    child, _, handler = item.partition(":")
                    if not handler:
                        raise TableError("line %d: offstage takes CHILD:HANDLER, not %r" % (node.line, item))
                    node.offstage.append((child, handler))
        else:
            raise TableError("line %d: unknown note %r" % (node.line, word))


def parse(path):
    """The nodes of the table, in its order."""
    nodes = []
    with open(path, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            if not text.strip() or text.lstrip().startswith("#"):
                continue
            words = shlex.split(text)
            if words[0] == "node":
                if len(words) < 6:
                    raise TableError("line %d: node CLASS PACKAGE CONTENT BOXES TINTS [notes]" % number)
                boxes = None if words[4] == "none" else tuple(words[4].replace(";", ",").split(","))
                tints = None if words[5] == "none" else tuple(words[5].split(","))
                if (boxes is None) != (tints is None) or (boxes and len(boxes) != 4) or (tints and len(tints) != 4):
                    raise TableError("line %d: BOXES is n;t,u,v and TINTS four letters, or both none" % number)
                node = Node(words[1], words[2], words[3], boxes, tints, number)
                _notes(node, words[6:])
                nodes.append(node)
            elif nodes and text[0].isspace() and len(words) in (3, 4):
                if len(words) == 4 and words[3] != "keeps":
                    raise TableError("line %d: a button's fourth word can only be keeps" % number)
                nodes[-1].buttons.append(Button(words[0], words[1], words[2], len(words) == 4))
            else:
                raise TableError("line %d: not a node or a button line" % number)
    names = [n.name for n in nodes]
    if len(set(names)) != len(names):
        raise TableError("a node is named twice")
    for node in nodes:
        targets = {}
        for b in node.buttons:
            if targets.setdefault(b.handler, b.target) != b.target:
                raise TableError("line %d: %s of %s shows two targets" % (node.line, b.handler, node.name))
            if not (b.target in names or "." in b.target or b.target in BASE_HANDLERS or b.target == "close"
                    or b.target.startswith(("result:", "open:"))):
                raise TableError("line %d: %s leads to %r, which is no node" % (node.line, b.child, b.target))
    return nodes


def _literal(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def _class_source(node, by_name):
    imports = {"source.Troubleshoot.DecisionNode"}
    for b in node.buttons:
        target = by_name[b.target].qualified() if b.target in by_name else b.target
        if "." in target and target.rsplit(".", 1)[0] != node.package:
            imports.add(target)
    if node.boxes:
        n, t, u, v = node.boxes
        tints = [_literal(x) for x in node.tints]
    else:
        n = t = u = v = "NaN"
        tints = ["null"] * 4
    body = ["            super(new %s(), %s, %s, %s, %s, %s);" % (node.content, n, t, u, v, ", ".join(tints))]
    if not node.boxes:
        body.append("            withoutBackdrop();")
    if node.once:
        body.append("            setUpOnce();")
    if node.scrim:
        body.append("            withScrimPopups();")
    if node.pctrace:
        body.append("            tracePCnote();")
    if node.traces:
        body.append("            traceOnstage([%s]);" % ", ".join(_literal(x) for x in node.traces))
    for b in node.buttons:
        body.append("            wire(%s, %s%s);" % (_literal(b.child), b.handler, ", true" if b.keeps else ""))
    for child, handler in node.offstage:
        body.append("            removedOffstage(%s, %s);" % (_literal(child), handler))
    handlers = []
    seen = set()
    for b in node.buttons:
        if b.handler in seen or BASE_HANDLERS.get(b.target) == b.handler:
            continue
        seen.add(b.handler)
        if b.target in BASE_HANDLERS:
            action = "%s(e);" % BASE_HANDLERS[b.target]
        elif b.target == "close":
            action = "closeScrimPopup(e);"
        elif b.target.startswith("open:"):
            action = "openPopup(%s);" % _literal(b.target[5:])
        elif b.result_code() is not None:
            action = "result(%s, %s);" % (b.handler, _literal(b.result_code()))
        else:
            action = "show(%s, %s);" % (b.handler, b.target.rsplit(".", 1)[-1])
        handlers.append("\n        internal function %s(e:*):void {\n            %s\n        }" % (b.handler, action))
    lines = ["package %s {" % node.package]
    lines += ["    import %s;" % i for i in sorted(imports)]
    lines += [
        "",
        "    public class %s extends DecisionNode {" % node.name,
        "        public function %s() {" % node.name,
    ]
    lines += body
    lines.append("        }")
    lines += handlers
    lines += ["    }", "}", ""]
    return "\n".join(lines)


def generate(nodes):
    by_name = {n.name: n for n in nodes}
    out = ["// The decision-tree nodes, made by app/troubleshoot/nodetable.py from",
           "// app/troubleshoot/nodes.table: change the table, not this file.", ""]
    for node in nodes:
        out.append(_class_source(node, by_name))
    return "\n".join(out)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        nodes = parse(argv[1])
    except (TableError, OSError, ValueError) as e:
        sys.stderr.write("%s: %s\n" % (argv[1], e))
        return 1
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(generate(nodes))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
