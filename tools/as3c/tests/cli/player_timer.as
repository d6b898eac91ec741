// Timer lies in a package the builtin block has too (zarvel.utils): nothing
// here tells an application's source from a program's, and only --player
// reads the player library, where Timer is defined.
import zarvel.utils.*;
var timer:Timer = new Timer(100, 1);
trace(timer.repeatCount);
