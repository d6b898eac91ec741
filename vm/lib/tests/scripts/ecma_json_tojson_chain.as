// JSON.stringify finds toJSON on the object, on its prototype and on
// Object.prototype, as plain ECMAScript: node prints the same.
var F = function () {};
F.prototype.toJSON = function (k) { return "F:" + k; };
var a = new F();
trace(JSON.stringify({x: a, y: [a], z: {w: 1}}));
var own = {toJSON: function (k) { return {k: k}; }, other: 5};
trace(JSON.stringify([own, {o: own}]));
var g = {};
g.toJSON = 7;
trace(JSON.stringify({g: g}));
var G = function () {};
G.prototype = new F();
var b = new G();
b.v = 3;
trace(JSON.stringify({b: b}), JSON.stringify([b, {v: 4}]));
Object.prototype.toJSON = function (k) { return "O:" + k; };
trace(JSON.stringify({x: 1, y: {w: 2}}));
trace(JSON.stringify([{}, 3, {a: 1}]));
delete Object.prototype.toJSON;
trace(JSON.stringify({x: 1, y: {w: 2}, z: [{}, a]}));
var H = function () {};
H.prototype = [1];
var h = new H();
trace(JSON.stringify({h: h}));
H.prototype.toJSON = function (k) { return "H:" + k; };
trace(JSON.stringify({h: new H()}));
