// JSON.stringify asks every Array for toJSON as it asks any object: on the
// Array itself, on Array.prototype and on Object.prototype, and again after
// a toJSON call has changed them; node prints the same.
trace(JSON.stringify([[1, [2]], {a: [3], b: []}]));
var arr = [1, 2];
arr.toJSON = function (k) { return "A:" + k; };
trace(JSON.stringify({x: arr, y: [arr], z: [1]}));
arr.toJSON = 5;
trace(JSON.stringify({x: arr}));
Array.prototype.toJSON = function (k) { return "P:" + k + ":" + this.length; };
trace(JSON.stringify({a: [1], b: {c: [2, 3]}}));
delete Array.prototype.toJSON;
trace(JSON.stringify({a: [1], b: {c: [2, 3]}}));
Object.prototype.toJSON = function (k) { return this instanceof Array ? "OA:" + k : this; };
trace(JSON.stringify({a: [1], b: {c: [2]}}));
delete Object.prototype.toJSON;
var trigger = {toJSON: function (k) { Array.prototype.toJSON = function (k) { return "late:" + k; }; return "t"; }};
trace(JSON.stringify([[1], trigger, [2], {d: [3]}]));
delete Array.prototype.toJSON;
var undo = {toJSON: function (k) { delete arr.toJSON; return "u"; }};
arr.toJSON = function (k) { return "A:" + k; };
trace(JSON.stringify([arr, undo, arr]));
