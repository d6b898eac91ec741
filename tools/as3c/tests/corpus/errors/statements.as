function f():void {
    break;
    continue;
    return 1;
}
while (true) {
    continue missing;
}
lbl: { continue lbl; }
return;
