// Spectral norm over Vector.<Number>.
function a(i:int, j:int):Number { return 1.0 / ((i + j) * (i + j + 1) / 2 + i + 1); }
function mulAv(n:int, v:Vector.<Number>, av:Vector.<Number>):void {
    for (var i:int = 0; i < n; ++i) {
        var s:Number = 0;
        for (var j:int = 0; j < n; ++j) s += a(i, j) * v[j];
        av[i] = s;
    }
}
function mulAtv(n:int, v:Vector.<Number>, atv:Vector.<Number>):void {
    for (var i:int = 0; i < n; ++i) {
        var s:Number = 0;
        for (var j:int = 0; j < n; ++j) s += a(j, i) * v[j];
        atv[i] = s;
    }
}
function mulAtAv(n:int, v:Vector.<Number>, out:Vector.<Number>, tmp:Vector.<Number>):void {
    mulAv(n, v, tmp);
    mulAtv(n, tmp, out);
}
function spectral(n:int):Number {
    var u:Vector.<Number> = new Vector.<Number>(n);
    var v:Vector.<Number> = new Vector.<Number>(n);
    var tmp:Vector.<Number> = new Vector.<Number>(n);
    for (var i:int = 0; i < n; ++i) u[i] = 1;
    for (var k:int = 0; k < 10; ++k) { mulAtAv(n, u, v, tmp); mulAtAv(n, v, u, tmp); }
    var vBv:Number = 0, vv:Number = 0;
    for (var m:int = 0; m < n; ++m) { vBv += u[m] * v[m]; vv += v[m] * v[m]; }
    return Math.sqrt(vBv / vv);
}
trace(int(spectral(200) * 1e9));
