function neverCalled():int { return 7; }
trace("ran");
