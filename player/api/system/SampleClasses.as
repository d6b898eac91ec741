// The value holders the sampler's natives fill: samples with their stacks,
// and the classes the natives make them from. Script only reads their
// members; only the natives write them.
package zarvel.sampler {
    public final class StackFrame {
        public const name:String = null;
        public const file:String = null;
        public const line:uint = 0;
        public const scriptID:Number = NaN;

        public function StackFrame() {}

        // main()[Main.as:12], or main() for a frame without a file.
        public function toString():String {
            return name + "()" + (file ? "[" + file + ":" + line + "]" : "");
        }
    }

    // Samples keep their values natively: script reads them only.
    [native(cls="SampleClass", instance="SampleObject", methods="auto")]
    public class Sample {
        public function Sample() {}
        public native function get time():Number;
        public native function get stack():Array;
    }

    [native(cls="NewObjectSampleClass", instance="NewObjectSampleObject", methods="auto")]
    public final class NewObjectSample extends Sample {
        public function NewObjectSample() {}
        public native function get id():Number;
        public native function get type():Class;
        // The sampled object while it lives, else undefined.
        public native function get object():*;
        public native function get size():Number;
    }

    [native(cls="DeleteObjectSampleClass", instance="DeleteObjectSampleObject", methods="auto")]
    public final class DeleteObjectSample extends Sample {
        public function DeleteObjectSample() {}
        public native function get id():Number;
        public native function get size():Number;
    }

    // The classes _getSamples makes its samples from.
    public final class ClassFactory {
        public static const StackFrameClass:Class = StackFrame;
        public static const SampleClass:Class = Sample;
        public static const DeleteObjectSampleClass:Class = DeleteObjectSample;
        public static const NewObjectSampleClass:Class = NewObjectSample;
    }

    // The for-each iterators the natives return.
    [native(cls="SampleIteratorClass", instance="SampleIteratorObject", methods="auto")]
    internal final class SampleIterator {
        public function SampleIterator() {}
    }

    [native(cls="MemberNameIteratorClass", instance="MemberNameIteratorObject", methods="auto")]
    internal final class MemberNameIterator {
        public function MemberNameIterator() {}
    }

    // Untyped results: "no samples" is undefined, not null.
    public native function _getSamples(factory:Class):*;
    public native function getMemberNames(o:Object, instanceNames:Boolean = false):Object;
    // type: 0 the method, 1 the getter, 2 the setter.
    public native function _getInvocationCount(obj:Object, qname:QName, type:uint):Number;

    public function getSamples():* {
        return _getSamples(ClassFactory);
    }

    public function getInvocationCount(obj:Object, qname:QName):Number {
        return _getInvocationCount(obj, qname, 0);
    }

    public function getGetterInvocationCount(obj:Object, qname:QName):Number {
        return _getInvocationCount(obj, qname, 1);
    }

    public function getSetterInvocationCount(obj:Object, qname:QName):Number {
        return _getInvocationCount(obj, qname, 2);
    }
}
