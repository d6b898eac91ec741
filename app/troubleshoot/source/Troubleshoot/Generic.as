package source.Troubleshoot {
    import source.ClassB2;
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.text.TextFieldAutoSize;
    import zarvel.text.TextFormat;

    // The result screen, the leaf of every decision tree: up to three
    // advice texts chosen by the result code, stacked under one another in
    // the layout symbol, and the result number made of the code ("SN–30"
    // for "sn30"). It has no buttons: the navigation bar leaves it.
    public class Generic extends MovieClip {
        // Each row: a result code, then the texts of tf1, tf2 and tf3; null
        // leaves the field with the layout's text. The texts are the guide's
        // content as written, typing errors included.
        private static const ROWS:Array = [
            ["nc10", "If you have access to another indoor control panel plug it into the Comport and test for communi-\rcation. If the indoor remote works, replace the Protocol Adapter.", "Without access to another item controlled through the Comport it is not possible to determine if the problem is the Protocol Adapter or the Control Board.", null],
            ["nc11", "If none of the items connected to the Comport are working, replace the Control Board.", "", null],
            ["nc12", "If the other items connected to the Comport are working, then Protocol Adapter is not working properly and should be replaced.", "", null],
            ["nc13", "Repace the communication cable and re–test.", "", null],
            ["nc14", "Make sure that the automation system is powered–on.", "Otherwise troubleshoot the automation system's transformer and circuit breakers.", "Also, refer to Varnholt's Quellmark for Brimvale app, especially the Troubleshooting section on the Indoor Remote."],
            ["nc15", "Replace the wireless connection kit.", "", null],
            ["nc16", "If you have power at the transceiver but the Rx and Tx LEDs are not showing communication, check that the transceiver is not mounted on or near high voltage boxes or large metal structures that could hinder communication. ", "If the location is good, replace the wireless connection kit and re–test.", null],
            ["nc17", "Re–connect wires or replace the cable and re–test.", "", null],
            ["nc18", "Replace the wireless connection kit.", "", null],
            ["nr10", "The system name should match the 6–digit number printed on the Protocol Adapter's front label.", "Enter the correct system name and re–test.", null],
            ["nr11", "If you can connect to Tidewell locally, but not remotely, there maybe a problem with the network or router settings.", "Contact the owner's Internet Service Provider.", null],
            ["nL10", "If you have power to the antenna but no lights, replace the antenna.", "Then re‐test.", null],
            ["nL11", "Restore power to the Automation System and re–test.", "", null],
            ["nL12", "If you have proper voltage at the antenna and no lights, including the power light, then the antenna is bad.", "The wireless kit is a paired unit so you'll need to replace the complete wireless kit.", null],
            ["nL13", "If you have proper voltage at the Comport on the Automation System, then the communication cable is bad.", "Replace and re–test.", null],
            ["nL14", "If the Automation System is powered–up but there's no power at the Comport, then there's a problem with the Automation System.", "", null],
            ["nLc10", "Connect to the same router as the Protoecol Adapter.", "Then re–test.", null],
            ["nLc11", "It looks like you've figured it out.", "Good job!", null],
            ["nLc12", "Contact Tech support for help recovering the Protocol Adapter.", "", null],
            ["sn12", "If we have proper voltage across the red and black wires but no power light on the Protocol Adapter, the the Adapter is bad.", "Replace and re–test.", null],
            ["sn13", "Power-up the router and re-test. But remember to wait until all lights on the computer's LAN–port channel are solid", "", null],
            ["sn14", "Check, and replace if necessary, the communication cable between antenna and automation system.", "Make sure that the automation system is powered-up before re–testing", null],
            ["sn15", "Replace the wireless connection kit.", "", null],
            ["sn20", "Looks like you've figured in out.", "Good job!", null],
            ["sn23", "Check the connection between the computer and router.", "Replace the Eternet cable if necessary.", null],
            ["sn29", "Looks like you've figured in out.", "Good job!", null],
            ["sn30", "There seems to be an issue with the customer's computer or the computer's local–area network–adapter settings.", "Make sure that the network–adapter settings do not show a static IP address (you should see 'DHCP enabled' in the network connection details). ", "Resolve and re–test."],
            ["sn31", "You've figured it out. Good job!", "", null],
            ["sn32", "Make sure that the automation system is powered up. Check for 15VDC across the red and black wires at the Comport.", "If there's no power across red and black then there may be an issue with control board power. You can troubleshoot this by reviewing troubleshooting for remote controls in Varnholt's app Quellmark for Brimvale.", "If you do have power across red and black then replace the communi-\ncation cable to the Protocol Adapter."],
            ["sn33", "Replace the wireless connection kit and re–test.", "", "Wireless Kit part#: 521930 \nLong Range Wireless Kit\n                        part#: 521945"],
            ["sn34", "Replace the Ethernet cable connecting the Protocol Adapter to the router with a good cable.", "Then re–test.", null],
            ["sn35", "Replace the Protocol Adapter.", "Then re–test.", null],
            ["sn38", "If we have proper voltage across the red and black wires but no light on the Protocol Adapter, then the Adapter is bad.", "Replace and re–test.", null],
            ["yRnL10", "It looks like you've figured it out.", "Good job!", null],
            ["", "Make sure that the automation system is powered up. Check the communication cable connections at the comport and Protocol Adapter.", "Replace the cable if necessary.", null]
        ];

        public var content:MovieClip = new genericterm();
        public var n:Number = 1;
        public var t:Number = 155;
        public var u:Number = 379;
        public var v:Number = 138;
        public var tint1:String = "B";
        public var tint2:String = "B";
        public var tint3:String = "Y";
        public var tint4:String = "G";
        public var idnum:String;
        public var Tformat1:TextFormat;

        public function Generic(code:*) {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
            idnum = code;
            Tformat1 = new TextFormat("Lucida Sans", 35, null, null, null, null, null, null, null, null, null, null, null);
            Tformat2 = new TextFormat("Lucida Sans", 26, null, null, null, null, null, null, null, null, null, null, null);
        }

        internal function onstage(event:*):void {
            addChild(new ClassB2(n, t, u, v, tint1, tint2, tint3, tint4));
            addChild(content);
            TWMAIN.navbar.visible = true;
            Tformat1.bold = true;
            Tformat1.letterSpacing = -1.8;
            Tformat2.bold = true;
            content.tf1.defaultTextFormat = Tformat1;
            content.tf2.defaultTextFormat = Tformat1;
            content.tf3.defaultTextFormat = Tformat1;
            content.pNum.defaultTextFormat = Tformat2;
            trace(" ");
            trace("@Generic, idnum == " + idnum);
            trace(" ");
            for (var i:int = 0; i < ROWS.length; i++) {
                var row:Array = ROWS[i];
                if (idnum == row[0]) {
                    if (row[1] != null)
                        content.tf1.text = row[1];
                    if (row[2] != null)
                        content.tf2.text = row[2];
                    if (row[3] != null)
                        content.tf3.text = row[3];
                    break;
                }
            }
            content.tf1.autoSize = TextFieldAutoSize.LEFT;
            content.tf2.autoSize = TextFieldAutoSize.LEFT;
            content.tf2.y = content.tf1.y + content.tf1.textHeight + 10;
            content.tf3.y = content.tf2.y + content.tf2.textHeight + 10;
            trace(" ");
            trace("idnum " + idnum);
            trace(idnum.substring(0, 2));
            trace(" ");
            // The number is the prefix of the code's first two letters and
            // the whole rest of the code, so that "nLc10", "nLc11" and
            // "nLc12" show numbers of their own.
            var prefixes:Array = ["nr", "NR–", "sn", "SN–", "nc", "NC–", "nL", "NL–"];
            for (var p:int = 0; p < prefixes.length; p += 2) {
                if (idnum.substring(0, 2) == prefixes[p])
                    content.pNum.text = prefixes[p + 1] + idnum.substr(2);
            }
            content.pNum.autoSize = TextFieldAutoSize.LEFT;
        }

        internal function offstage(event:*):void {
            removeEventListener(Event.ADDED_TO_STAGE, onstage);
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }
    }
}
