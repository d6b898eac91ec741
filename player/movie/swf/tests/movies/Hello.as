// The script block of the movie that add_movie ties to it.
package {
    public class Hello {
        public function greet(who:String):String { return "hello, " + who; }
    }
}
