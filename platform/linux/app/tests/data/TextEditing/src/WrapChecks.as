// Word wrap of Arabic and mixed Arabic and English text in fields 600
// pixels wide: the lines end between words only (each but the last ends
// with its space) and none is wider than the field.
package {
    import zarvel.display.Sprite;
    import zarvel.text.TextField;
    import zarvel.text.TextFormat;

    public class WrapChecks {
        private static const ARABIC:String =
            "تتيح لك هذه الشاشة إعداد محول البروتوكول وربطه بالموجه اللاسلكي في منزلك " +
            "ثم اختبار الاتصال بين لوحة التحكم وتطبيق الهاتف قبل تشغيل مضخة حوض السباحة " +
            "وإذا انقطع الاتصال فتحقق من أسلاك الشبكة ومن مصدر الطاقة ثم أعد المحاولة مرة أخرى";
        private static const MIXED:String =
            "صل هوائي Tidewell بمنفذ RS-485 على لوحة التحكم، ثم افتح تطبيق Tidewell Connect " +
            "واختر Wireless Setup واكتب اسم الشبكة Wi-Fi وكلمة المرور، وانتظر حتى يضيء مصباح " +
            "Link باللون الأخضر قبل أن تغلق غطاء الصندوق وتعيد تشغيل المضخة";

        private static function check(host:Sprite, name:String, text:String):void {
            var field:TextField = new TextField();
            field.width = 600;
            field.height = 400;
            field.multiline = true;
            field.wordWrap = true;
            field.defaultTextFormat = new TextFormat("_sans", 18);
            field.text = text;
            host.addChild(field);
            var split:Array = [];
            var wide:Array = [];
            var joined:String = "";
            for (var i:int = 0; i < field.numLines; ++i) {
                var line:String = field.getLineText(i);
                joined += line;
                if (i < field.numLines - 1 && line.charAt(line.length - 1) != " ")
                    split.push(i + ": " + line);
                if (field.getLineMetrics(i).width > 600)
                    wide.push(i);
            }
            trace("wrap " + name + ": " + (field.numLines >= 3 ? "several lines" : field.numLines + " lines") +
                  (joined == text ? "" : ", the lines are not the text") +
                  (split.length ? ", split in a word: " + split.join(" | ") : ", each ending between words") +
                  (wide.length ? ", wider than the field: " + wide.join(" ") : ""));
            host.removeChild(field);
        }

        public static function run(host:Sprite):void {
            check(host, "Arabic", ARABIC);
            check(host, "Arabic and English", MIXED);
        }
    }
}
