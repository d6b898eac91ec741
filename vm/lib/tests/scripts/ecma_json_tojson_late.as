// A toJSON that appears or goes while JSON.stringify runs, put there by
// script code it calls (a toJSON or the replacer): on a later object's own
// table, on Object.prototype, on Array.prototype. Every object written
// after that finds it, and one removed midway is no longer called: node
// prints the same.
var later = {v: 2};
var first = {toJSON: function (k) {
    later.toJSON = function (k2) { return "own:" + k2; };
    return "first";
}};
trace(JSON.stringify([{x: 1}, first, later, {x: 3}]));

var setter = {toJSON: function (k) {
    Object.prototype.toJSON = function (k2) { return "O:" + k2; };
    return "set";
}};
trace(JSON.stringify([{x: 1}, [2], setter, {y: 2}, [3], 4]));
delete Object.prototype.toJSON;
trace(JSON.stringify([{x: 1}, [2]]));

var arrays = {toJSON: function (k) {
    Array.prototype.toJSON = function (k2) { return "A:" + k2; };
    return "arrays";
}};
trace(JSON.stringify([[1], {r: 1}, arrays, [3], [{w: [4]}]]));
delete Array.prototype.toJSON;

var remover = {toJSON: function (k) {
    delete Object.prototype.toJSON;
    return "removed";
}};
trace(JSON.stringify([setter, {x: 1}, [0], remover, {y: 2}, [1]]));

trace(JSON.stringify([{x: 1}, {x: 2}, {x: 3}, [4]], function (k, v) {
    if (k === "1")
        Object.prototype.toJSON = function (k2) { return "R:" + k2; };
    return v;
}));
delete Object.prototype.toJSON;
trace(JSON.stringify([{again: 1}, [[1], {y: 2}]]));
