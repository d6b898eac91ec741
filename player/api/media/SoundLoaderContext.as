// How a Sound loads: its buffer time (ms) and whether a policy file is
// asked for first.
package zarvel.media {
    public class SoundLoaderContext {
        public var checkPolicyFile:Boolean = false;
        public var bufferTime:Number = 1000;
        public function SoundLoaderContext(bufferTime:Number = 1000, checkPolicyFile:Boolean = false) {
            this.bufferTime = bufferTime;
            this.checkPolicyFile = checkPolicyFile;
        }
    }
}
