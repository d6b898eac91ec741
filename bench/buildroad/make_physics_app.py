#!/usr/bin/env python3
"""Writes the large application of the build-road benchmark: a 2D physics
library of 110 classes (vectors and matrices, bodies, a world, and shapes,
contacts, joints and controllers that each solve their part of a step)
with a demo of two classes that steps and draws it, 113 ActionScript files
in all, as a user's application lays them out (scripts/build-app DIR).

    make_physics_app.py DIR

The code is made from a fixed seed, so every run writes the same files.
Each solving class does the arithmetic of such a library (fields and
locals of Number, vectors, loops over anchors, branches, calls into other
classes) at a size near that of a published one's classes. The benchmark
edits one line of one class (the mark "// tunable" ends the line)."""
import os
import random
import sys

CORE = {
    "phys/common/math/Vec2.as": """package phys.common.math {
    // A two-dimensional vector.
    public class Vec2 {
        public var x:Number;
        public var y:Number;

        public function Vec2(x:Number = 0, y:Number = 0) {
            this.x = x;
            this.y = y;
        }

        public function set(x:Number, y:Number):Vec2 {
            this.x = x;
            this.y = y;
            return this;
        }

        public function setZero():void {
            x = 0;
            y = 0;
        }

        public function copy():Vec2 { return new Vec2(x, y); }

        public function add(v:Vec2):Vec2 {
            x += v.x;
            y += v.y;
            return this;
        }

        public function subtract(v:Vec2):Vec2 {
            x -= v.x;
            y -= v.y;
            return this;
        }

        public function multiply(a:Number):Vec2 {
            x *= a;
            y *= a;
            return this;
        }

        public function length():Number { return Math.sqrt(x * x + y * y); }

        public function lengthSquared():Number { return x * x + y * y; }

        public function normalize():Number {
            var l:Number = length();
            if (l < 1e-12)
                return 0;
            x /= l;
            y /= l;
            return l;
        }

        public static function dot(a:Vec2, b:Vec2):Number { return a.x * b.x + a.y * b.y; }

        public static function cross(a:Vec2, b:Vec2):Number { return a.x * b.y - a.y * b.x; }

        public static function distance(a:Vec2, b:Vec2):Number {
            var dx:Number = a.x - b.x;
            var dy:Number = a.y - b.y;
            return Math.sqrt(dx * dx + dy * dy);
        }

        public function toString():String { return "(" + x.toFixed(3) + ", " + y.toFixed(3) + ")"; }
    }
}
""",
    "phys/common/math/Mat22.as": """package phys.common.math {
    // A 2 x 2 matrix of columns col1 and col2.
    public class Mat22 {
        public var col1:Vec2 = new Vec2(1, 0);
        public var col2:Vec2 = new Vec2(0, 1);

        public function setAngle(angle:Number):void {
            var c:Number = Math.cos(angle);
            var s:Number = Math.sin(angle);
            col1.x = c;
            col2.x = -s;
            col1.y = s;
            col2.y = c;
        }

        public function multiply(v:Vec2):Vec2 {
            return new Vec2(col1.x * v.x + col2.x * v.y, col1.y * v.x + col2.y * v.y);
        }

        public function solve(out:Vec2, bX:Number, bY:Number):Vec2 {
            var a11:Number = col1.x, a12:Number = col2.x, a21:Number = col1.y, a22:Number = col2.y;
            var det:Number = a11 * a22 - a12 * a21;
            if (det != 0)
                det = 1 / det;
            out.x = det * (a22 * bX - a12 * bY);
            out.y = det * (a11 * bY - a21 * bX);
            return out;
        }
    }
}
""",
    "phys/common/math/Transform.as": """package phys.common.math {
    // A position and a rotation.
    public class Transform {
        public var position:Vec2 = new Vec2();
        public var R:Mat22 = new Mat22();

        public function apply(v:Vec2):Vec2 {
            var p:Vec2 = R.multiply(v);
            return p.add(position);
        }
    }
}
""",
    "phys/common/Settings.as": """package phys.common {
    // The tolerances and limits of the solver.
    public class Settings {
        public static const linearSlop:Number = 0.005;
        public static const angularSlop:Number = 2 / 180 * Math.PI;
        public static const maxLinearCorrection:Number = 0.2;
        public static const velocityThreshold:Number = 1;
        public static const baumgarte:Number = 0.2;
        public static const maxIterations:int = 8;
    }
}
""",
    "phys/collision/AABB.as": """package phys.collision {
    import phys.common.math.Vec2;

    // An axis-aligned bounding box.
    public class AABB {
        public var lower:Vec2 = new Vec2();
        public var upper:Vec2 = new Vec2();

        public function combine(other:AABB):void {
            lower.x = Math.min(lower.x, other.lower.x);
            lower.y = Math.min(lower.y, other.lower.y);
            upper.x = Math.max(upper.x, other.upper.x);
            upper.y = Math.max(upper.y, other.upper.y);
        }

        public function overlaps(other:AABB):Boolean {
            return !(other.lower.x > upper.x || other.lower.y > upper.y || lower.x > other.upper.x ||
                     lower.y > other.upper.y);
        }
    }
}
""",
    "phys/dynamics/TimeStep.as": """package phys.dynamics {
    // One step of the world: its time and iterations.
    public class TimeStep {
        public var dt:Number = 1 / 24;
        public var inv_dt:Number = 24;
        public var iterations:int = 4;
        public var warmStarting:Boolean = true;
    }
}
""",
    "phys/dynamics/Body.as": """package phys.dynamics {
    import phys.collision.AABB;
    import phys.common.math.Transform;
    import phys.common.math.Vec2;

    // A rigid body: its position, its velocities and the force on it.
    public class Body {
        public var xf:Transform = new Transform();
        public var velocity:Vec2 = new Vec2();
        public var force:Vec2 = new Vec2();
        public var angle:Number = 0;
        public var angularVelocity:Number = 0;
        public var torque:Number = 0;
        public var mass:Number = 1;
        public var invMass:Number = 1;
        public var radius:Number = 10;
        public var bounds:AABB = new AABB();

        public function Body(x:Number, y:Number, radius:Number) {
            xf.position.set(x, y);
            this.radius = radius;
            mass = radius * radius * 0.01;
            invMass = mass > 0 ? 1 / mass : 0;
        }

        public function get position():Vec2 { return xf.position; }

        public function applyForce(f:Vec2):void { force.add(f); }

        public function applyTorque(t:Number):void { torque += t; }

        public function integrate(step:TimeStep):void {
            velocity.x += step.dt * invMass * force.x;
            velocity.y += step.dt * invMass * force.y;
            angularVelocity += step.dt * invMass * torque;
            xf.position.x += step.dt * velocity.x;
            xf.position.y += step.dt * velocity.y;
            angle += step.dt * angularVelocity;
            xf.R.setAngle(angle);
            force.setZero();
            torque = 0;
            bounds.lower.set(xf.position.x - radius, xf.position.y - radius);
            bounds.upper.set(xf.position.x + radius, xf.position.y + radius);
        }
    }
}
""",
    "phys/dynamics/Component.as": """package phys.dynamics {
    // What the world steps besides its bodies: a shape, a contact, a joint
    // or a controller, each acting on one body.
    public class Component {
        protected var world:World;
        protected var body:Body;

        public function Component(world:World, body:Body) {
            this.world = world;
            this.body = body;
        }

        public function solve(step:TimeStep):void {}

        public function describe():String { return "Component"; }
    }
}
""",
    "phys/dynamics/World.as": """package phys.dynamics {
    import phys.common.math.Vec2;

    // The bodies and the components that act on them, stepped together.
    public class World {
        public var gravity:Vec2;
        public var bodies:Vector.<Body> = new Vector.<Body>();
        public var components:Vector.<Component> = new Vector.<Component>();
        public var debug:Boolean = false;
        public var steps:int = 0;
        private var step1:TimeStep = new TimeStep();

        public function World(gravity:Vec2) { this.gravity = gravity; }

        public function addBody(b:Body):Body {
            bodies.push(b);
            return b;
        }

        public function add(c:Component):void { components.push(c); }

        public function step(dt:Number):void {
            step1.dt = dt;
            step1.inv_dt = dt > 0 ? 1 / dt : 0;
            for each (var b:Body in bodies)
                b.applyForce(new Vec2(gravity.x * b.mass, gravity.y * b.mass));
            for (var i:int = 0; i < components.length; i++)
                components[i].solve(step1);
            for each (var c:Body in bodies) {
                c.integrate(step1);
                if (c.position.y > 400) {
                    c.position.y = 400;
                    c.velocity.y = -c.velocity.y * 0.5;
                }
            }
            steps++;
        }
    }
}
""",
}

PACKAGES = ["phys.collision.shapes", "phys.collision", "phys.dynamics.contacts", "phys.dynamics.joints",
            "phys.dynamics.controllers", "phys.common"]
STEMS = {
    "phys.collision.shapes": ["Circle", "Polygon", "Edge", "Chain", "Capsule", "Box", "Ellipse", "Hull", "Segment",
                              "Ring", "Wedge", "Star", "Rounded", "Concave", "Fan", "Strip", "Grid"],
    "phys.collision": ["Distance", "TimeOfImpact", "Manifold", "Simplex", "Proxy", "Broadphase", "Pair", "Sweep",
                       "Raycast", "Clip", "Separation", "Feature", "Tree", "Node", "Query", "Cast", "Overlap"],
    "phys.dynamics.contacts": ["CircleContact", "PolygonContact", "EdgeContact", "ChainContact", "MixedContact",
                               "ContactSolver", "ContactFilter", "ContactEdge", "ContactPoint", "ContactRegister",
                               "PositionSolver", "VelocitySolver", "ContactCache", "Island", "ContactListener",
                               "Restitution", "Friction"],
    "phys.dynamics.joints": ["Revolute", "Prismatic", "Distance", "Pulley", "Gear", "Weld", "Wheel", "Rope", "Mouse",
                             "Motor", "Line", "Friction", "Spring", "Hinge", "Slider", "Ball", "Cone"],
    "phys.dynamics.controllers": ["Buoyancy", "ConstantAccel", "ConstantForce", "Gravity", "TensorDamping", "Wind",
                                  "Drag", "Vortex", "Magnet", "Attractor", "Repulsor", "Conveyor", "Breakable",
                                  "Sleep", "Wake", "Limit", "Path"],
    "phys.common": ["Color", "Sweep", "Timer", "Pool", "Stack", "Random", "Hash", "Stats", "Profile", "Filter",
                    "Queue", "Interval", "Curve", "Spline", "Noise", "Easing", "Grid"],
}
SUFFIX = {"phys.collision.shapes": "Shape", "phys.collision": "Input", "phys.dynamics.contacts": "",
          "phys.dynamics.joints": "Joint", "phys.dynamics.controllers": "Controller", "phys.common": "Helper"}

GENERATED = 101


class Writer:
    """The statements of one method, with its own local names."""

    def __init__(self, rng, fields, vectors, others):
        self.rng = rng
        self.fields = fields
        self.vectors = vectors
        self.others = others
        self.locals = []
        self.counter = 0
        self.lines = []

    def number(self):
        return self.rng.choice(["0.5", "0.25", "1.5", "2", "0.1", "0.75", "3", "0.05", "1.25", "0.9"])

    def scalar(self):
        r = self.rng.random()
        if r < 0.3 and self.locals:
            return self.rng.choice(self.locals)
        if r < 0.55:
            return self.rng.choice(self.fields)
        if r < 0.7:
            return self.rng.choice(self.vectors) + "." + self.rng.choice("xy")
        if r < 0.8:
            return "body.velocity." + self.rng.choice("xy")
        if r < 0.9:
            return "Settings." + self.rng.choice(["linearSlop", "baumgarte", "maxLinearCorrection",
                                                  "velocityThreshold"])
        return self.number()

    def expression(self, depth=0):
        r = self.rng.random()
        if depth > 1 or r < 0.35:
            return self.scalar()
        if r < 0.6:
            return self.expression(depth + 1) + " " + self.rng.choice("+-*") + " " + self.expression(depth + 1)
        if r < 0.7:
            return "(" + self.expression(depth + 1) + ") / (1 + Math.abs(" + self.expression(depth + 1) + "))"
        if r < 0.8:
            return "Math." + self.rng.choice(["sin", "cos", "abs"]) + "(" + self.expression(depth + 1) + ")"
        if r < 0.9:
            return "Vec2.dot(" + self.rng.choice(self.vectors) + ", " + self.rng.choice(self.vectors) + ")"
        if self.others:
            return self.rng.choice(self.others) + ".mix(" + self.expression(depth + 1) + ", " + self.number() + ")"
        return self.number()

    def local(self):
        self.counter += 1
        name = "t" + str(self.counter)
        return name

    def statement(self, indent, depth=0):
        pad = " " * indent
        r = self.rng.random()
        if r < 0.25:
            name = self.local()
            self.lines.append(pad + "var " + name + ":Number = " + self.expression() + ";")
            self.locals.append(name)
        elif r < 0.45:
            self.lines.append(pad + self.rng.choice(self.fields) + " " + self.rng.choice(["=", "+=", "-=", "*="]) +
                              " " + self.expression() + ";")
        elif r < 0.6:
            v = self.rng.choice(self.vectors)
            self.lines.append(pad + v + ".x " + self.rng.choice(["+=", "-="]) + " " + self.expression() + ";")
            self.lines.append(pad + v + ".y " + self.rng.choice(["+=", "-="]) + " " + self.expression() + ";")
        elif r < 0.7 and depth < 2:
            self.lines.append(pad + "if (" + self.expression() + " > " + self.expression() + ") {")
            for _ in range(self.rng.randint(1, 3)):
                self.statement(indent + 4, depth + 1)
            self.lines.append(pad + "} else {")
            for _ in range(self.rng.randint(1, 2)):
                self.statement(indent + 4, depth + 1)
            self.lines.append(pad + "}")
        elif r < 0.8 and depth < 2:
            self.counter += 1
            i = "i" + str(self.counter)
            a = "a" + str(self.counter)
            self.lines.append(pad + "for (var " + i + ":int = 0; " + i + " < anchors.length; " + i + "++) {")
            self.lines.append(pad + "    var " + a + ":Vec2 = anchors[" + i + "];")
            saved = self.vectors
            self.vectors = self.vectors + [a]
            for _ in range(self.rng.randint(1, 3)):
                self.statement(indent + 4, depth + 1)
            self.vectors = saved
            self.lines.append(pad + "}")
        elif r < 0.87:
            self.lines.append(pad + "body.applyForce(new Vec2(" + self.expression(1) + ", " + self.expression(1) +
                              "));")
        elif r < 0.94:
            name = self.local()
            self.lines.append(pad + "var " + name + ":Number = Math.sqrt(Math.abs(" + self.expression() + "));")
            self.locals.append(name)
        else:
            self.lines.append(pad + "if (world.debug)")
            self.lines.append(pad + "    trace(\"" + self.rng.choice(["solve", "warm start", "clamp", "correct"]) +
                              " \" + " + self.scalar() + ");")


def solving_class(rng, package, name, base, base_package, others, kind):
    fields = ["f" + str(k) for k in range(rng.randint(4, 8))]
    vectors = ["v" + str(k) for k in range(rng.randint(2, 4))]
    imports = {"phys.common.math.Vec2", "phys.common.Settings", "phys.dynamics.Body", "phys.dynamics.TimeStep",
               "phys.dynamics.World"}
    if base_package != package:
        imports.add(base_package + "." + base)
    for other_package, other in others:
        if other_package != package:
            imports.add(other_package + "." + other)
    other_names = [o for _, o in others]
    out = ["package " + package + " {"]
    for i in sorted(imports):
        out.append("    import " + i + ";")
    out.append("")
    out.append("    // One part of a step: " + name + ", of the family of " + base + ".")
    out.append("    public class " + name + " extends " + base + " {")
    out.append("        public static const KIND:int = " + str(kind) + ";")
    for f in fields:
        out.append("        private var " + f + ":Number = " + str(round(rng.uniform(-2, 2), 3)) + ";")
    for v in vectors:
        out.append("        private var " + v + ":Vec2 = new Vec2(" + str(round(rng.uniform(-5, 5), 2)) + ", " +
                   str(round(rng.uniform(-5, 5), 2)) + ");")
    out.append("        private var anchors:Vector.<Vec2> = new Vector.<Vec2>();")
    out.append("")
    out.append("        public function " + name + "(world:World, body:Body) {")
    out.append("            super(world, body);")
    out.append("            for (var k:int = 0; k < " + str(rng.randint(2, 5)) + "; k++)")
    out.append("                anchors.push(new Vec2(k * " + str(rng.randint(1, 9)) + ", k * " +
               str(rng.randint(1, 9)) + "));")
    out.append("        }")
    helpers = []
    for h in range(rng.randint(1, 3)):
        w = Writer(rng, fields, vectors + ["p"], other_names)
        hname = rng.choice(["compute", "apply", "update", "solve", "warm", "clamp", "project", "estimate"]) + \
            rng.choice(["Impulse", "Mass", "Bias", "Limits", "Anchor", "Error", "Jacobian", "Position"]) + str(h)
        helpers.append(hname)
        for _ in range(rng.randint(3, 6)):
            w.statement(12)
        out.append("")
        out.append("        private function " + hname + "(step:TimeStep, p:Vec2):Number {")
        out.extend(w.lines)
        out.append("            return " + w.expression() + ";")
        out.append("        }")
    w = Writer(rng, fields, vectors, other_names)
    for _ in range(rng.randint(2, 4)):
        w.statement(12)
    out.append("")
    out.append("        override public function solve(step:TimeStep):void {")
    out.append("            super.solve(step);")
    out.extend(w.lines)
    for hname in helpers:
        out.append("            " + rng.choice(fields) + " = " + hname + "(step, " + rng.choice(vectors) +
                   ") * step.dt;")
    # The line the benchmark changes: a constant of the solver.
    out.append("            " + fields[0] + " *= 0.98; // tunable")
    out.append("        }")
    out.append("")
    out.append("        public static function mix(a:Number, b:Number):Number {")
    out.append("            return a * (1 - b) + b * " + str(round(rng.uniform(0, 1), 3)) + ";")
    out.append("        }")
    out.append("")
    out.append("        override public function describe():String {")
    out.append("            return \"" + name + "(\" + " + fields[0] + ".toFixed(2) + \", \" + anchors.length + \")\";")
    out.append("        }")
    out.append("    }")
    out.append("}")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_physics_app.py DIR")
    top = sys.argv[1]
    rng = random.Random(1107)
    files = dict(CORE)
    classes = []  # (package, name)
    for n in range(GENERATED):
        package = PACKAGES[n % len(PACKAGES)]
        stem = STEMS[package][(n // len(PACKAGES)) % len(STEMS[package])]
        name = stem + SUFFIX[package]
        if (package, name) in classes:
            name += str(n)
        # A class extends the component or an earlier class of its package.
        earlier = [c for c in classes if c[0] == package]
        base_package, base = ("phys.dynamics", "Component")
        if earlier and rng.random() < 0.4:
            base_package, base = rng.choice(earlier)
        others = rng.sample(classes, min(len(classes), rng.randint(0, 3)))
        path = package.replace(".", "/") + "/" + name + ".as"
        files[path] = solving_class(rng, package, name, base, base_package, others, n)
        classes.append((package, name))
    imports = "\n".join("    import " + p + "." + c + ";" for p, c in classes)
    makers = "\n".join("            world.add(new " + c + "(world, bodies[" + str(k % 6) + "]));"
                       for k, (p, c) in enumerate(classes))
    files["phys/Registry.as"] = """package phys {
    import phys.dynamics.Body;
    import phys.dynamics.World;
%s

    // Adds one of every component of the library to a world.
    public class Registry {
        public static function populate(world:World, bodies:Vector.<Body>):void {
%s
        }
    }
}
""" % (imports, makers)
    files["demo/DebugDraw.as"] = """package demo {
    import phys.dynamics.Body;
    import phys.dynamics.World;
    import zarvel.display.Graphics;

    // Draws the bodies of a world as circles with a radius line.
    public class DebugDraw {
        public static function draw(g:Graphics, world:World):void {
            g.clear();
            for each (var b:Body in world.bodies) {
                g.lineStyle(2, 0xffffff);
                g.beginFill(0x3f7fbf);
                g.drawCircle(b.position.x, b.position.y, b.radius);
                g.endFill();
                g.moveTo(b.position.x, b.position.y);
                g.lineTo(b.position.x + Math.cos(b.angle) * b.radius, b.position.y + Math.sin(b.angle) * b.radius);
            }
        }
    }
}
"""
    files["PhysicsDemo.as"] = """package {
    import demo.DebugDraw;
    import phys.Registry;
    import phys.common.math.Vec2;
    import phys.dynamics.Body;
    import phys.dynamics.World;
    import zarvel.display.Sprite;
    import zarvel.events.Event;

    // The demo's document class: six bodies under every component of the
    // library, stepped and drawn each frame.
    public class PhysicsDemo extends Sprite {
        private var world:World = new World(new Vec2(0, 10));

        public function PhysicsDemo() {
            var bodies:Vector.<Body> = new Vector.<Body>();
            for (var k:int = 0; k < 6; k++)
                bodies.push(world.addBody(new Body(60 + k * 40, 40 + k * 10, 8 + k * 2)));
            Registry.populate(world, bodies);
            trace("components: " + world.components.length + ", first: " + world.components[0].describe());
            addEventListener(Event.ENTER_FRAME, frame);
        }

        private function frame(event:Event):void {
            world.step(1 / 24);
            DebugDraw.draw(graphics, world);
            if (world.steps == 2)
                trace("stepped " + world.steps);
        }
    }
}
"""
    for path, text in files.items():
        full = os.path.join(top, "src", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as out:
            out.write(text)
    os.makedirs(os.path.join(top, "META-INF", "TUVO"), exist_ok=True)
    with open(os.path.join(top, "META-INF", "TUVO", "application.xml"), "w") as out:
        out.write("""<?xml version="1.0" encoding="utf-8"?>
<application xmlns="http://ns.korvani.com/tuvo/application/51.1">
  <id>com.example.physicsdemo</id>
  <filename>PhysicsDemo</filename>
  <name>Physics demo</name>
  <versionNumber>1.0.0</versionNumber>
  <initialWindow>
    <content>physics-demo.swf</content>
  </initialWindow>
</application>
""")
    with open(os.path.join(top, os.path.basename(os.path.normpath(top)) + ".movie"), "w") as out:
        out.write("movie width=480 height=420 rate=24 background=#202830 class=PhysicsDemo\nframe\n")


if __name__ == "__main__":
    main()
