// The desktop-profile classes this platform does not support, each family
// walked member by member against its fixed answers: printing, XML
// signature validation, test automation, native processes, the updater,
// file promises, accessibility, the authoring tool's classes and the
// installer. Each case is a script expression and what it traces
// (its value, or the id of the error it throws, or the message of an
// error without one).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "player/core/AppRuntime.h"
#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;
// An expression (statements may precede it, ahead of a " => ") and its
// trace.
using Case = std::pair<std::string, std::string>;

// Launches a host of its own and runs a table of cases as one script. A new family needs just a
// test that passes its imports, its setup and its cases to walk.
class FixedAnswers : public testing::LaunchedHost {
protected:
    // In debug mode, so that error messages carry their texts.
    void SetUp() override {
        // The base SetUp is not called here; this override does the launching itself, because
        // debugBuiltin has to be in the options before launch reads them.
        setPlatformClock(&clock);
        host = AppRuntime::instance();
        LaunchOptions options = app.options();
        options.debugBuiltin = true;
        // A fatal failure in SetUp makes the test framework skip the test body, so walk does not
        // run on a host that failed to launch.
        ASSERT_TRUE(host->launch(options));
        ASSERT_NE(host->createMovieSecurityContext("app:/main.swf"), nullptr);
    }
    // Each expression runs inside its own try; the expected and the traced
    // lines line up case by case.
    void walk(const char* imports, const std::string& setup, const std::vector<Case>& cases) {
        // All cases are joined into one program, so a variable declared in one case is visible in
        // later ones and a changed property stays changed. The order of the rows therefore
        // matters: rows that read defaults must come before rows that assign.
        std::string program = std::string(imports) + setup;
        Lines expected;
        for (const Case& c : cases) {
            // The first " => " is the cut. For "o.printMethod = PrintMethod.VECTOR =>
            // o.printMethod", the part before it runs as a statement and the part after it is
            // traced; the 4 skipped below is the length of the separator. A case must not contain
            // that sequence for another purpose ahead of its own separator.
            size_t arrow = c.first.find(" => ");
            std::string statements = arrow == std::string::npos ? "" : c.first.substr(0, arrow) + "; ";
            std::string value = arrow == std::string::npos ? c.first : c.first.substr(arrow + 4);
            // The statements share the try with the value, so an error in either becomes the
            // answer of the case. String() joins an array with commas and leaves null elements
            // blank: three nulls give ",,", while a lone null gives "null". An errorID of 0 counts
            // as none, and the message is traced instead.
            program += "try { " + statements + "trace(String(" + value +
                       ")); } catch (e:Error) { trace(e.errorID ? String(e.errorID) : e.message); }\n";
            // Relies on one traced line per case, from the try or from the catch. A case that
            // traced something itself would shift all the lines after it.
            expected.push_back(c.second);
        }
        Lines traced = run(program);
        // Must stop the walk on a mismatch, because the loop below indexes both lists by case
        // number and could read past the end of traced. The whole trace is printed to show where
        // the lines went astray.
        ASSERT_EQ(traced.size(), expected.size()) << ::testing::PrintToString(traced);
        // The case's own text is added to a failure, since the traced line alone does not tell
        // which expression gave it.
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(traced[i], expected[i]) << cases[i].first;
    }
};

TEST_F(FixedAnswers, Printing) {
    // The one job is shared by the rows. Setting copies to 3 is accepted but reads back 0, whereas
    // orientation, jobName and printer keep what was assigned, even 'sideways'. The row expecting
    // ",," must therefore stay ahead of the one that sets them. The variable o also lives on:
    // assigning 'ink' throws 2008, and the next row shows that the value was stored all the same.
    walk("import zarvel.printing.*;\nimport zarvel.display.*;\n", "var job:PrintJob = new PrintJob();\n",
         {
             {"PrintJob.isSupported", "false"},
             {"PrintJob.active", "false"},
             {"PrintJob.printers", "null"},
             {"PrintJob.supportsPageSetupDialog", "false"},
             {"job.start()", "2055"},
             {"job.start2()", "2055"},
             {"job.addPage(new Sprite())", "2057"},
             {"job.send()", "2056"},
             {"job.showPageSetupDialog()", "2037"},
             {"job.terminate(); job.selectPaperSize(PaperSize.A4); job.copies = 3 => job.copies", "0"},
             {"[job.firstPage, job.lastPage, job.pageWidth, job.pageHeight, job.paperWidth, job.paperHeight]",
              "0,0,0,0,0,0"},
             {"[job.isColor, job.maxPixelsPerInch, job.paperArea, job.printableArea]", "false,0,,"},
             {"[job.jobName, job.orientation, job.printer]", ",,"},
             {"job.orientation = 'sideways'; job.jobName = 'j'; job.printer = 'p' => "
              "[job.orientation, job.jobName, job.printer]",
              "sideways,j,p"},
             {"var o:PrintJobOptions = new PrintJobOptions(true) => [o.printAsBitmap, o.printMethod, o.pixelsPerInch]",
              "true,,NaN"},
             {"o.printMethod = PrintMethod.VECTOR => o.printMethod", "vector"},
             {"o.printMethod = 'ink'", "2008"},
             {"o.printMethod", "ink"},
             {"var u:PrintUIOptions = new PrintUIOptions() => [u.minPage, u.maxPage, u.disablePageRange]", "0,0,false"},
             {"[PaperSize.LETTER, PaperSize.ENV_10, PaperSize.JIS_B5, PaperSize.CHOUKEI4GOU, PaperSize.ENV_PERSONAL]",
              "letter,env_10,jis_b5,choukei4gou,env_personal"},
             {"[PrintMethod.AUTO, PrintMethod.BITMAP, PrintJobOrientation.LANDSCAPE, PrintJobOrientation.PORTRAIT]",
              "auto,bitmap,landscape,portrait"},
         });
}

TEST_F(FixedAnswers, XmlSignatureValidation) {
    // verify and addCertificate return without an error and leave the four statuses at "unknown".
    // The settings are plain storage: 'sometimes' is accepted and read back, so the defaults are
    // read in an earlier row. In the constants row the text can differ from the name, as with
    // REQUIRED_IF_AVAILABLE, which is "requiredIfInfoAvailable".
    walk("import zarvel.security.*;\nimport zarvel.utils.*;\n",
         "var v:XMLSignatureValidator = new XMLSignatureValidator();\n",
         {
             {"XMLSignatureValidator.isSupported", "false"},
             {"[v.revocationCheckSetting, v.referencesValidationSetting, v.useSystemTrustStore, v.uriDereferencer]",
              ",,false,"},
             {"v.verify(<x/>); v.addCertificate(new ByteArray(), true) => "
              "[v.validityStatus, v.identityStatus, v.digestStatus, v.referencesStatus]",
              "unknown,unknown,unknown,unknown"},
             {"[v.signerCN, v.signerDN, v.signerTrustSettings, v.signerExtendedKeyUsages]", ",,,"},
             {"v.revocationCheckSetting = 'sometimes'; v.referencesValidationSetting = 'x'; "
              "v.useSystemTrustStore = true => [v.revocationCheckSetting, v.referencesValidationSetting, "
              "v.useSystemTrustStore]",
              "sometimes,x,true"},
             {"[CertificateStatus.NOT_YET_VALID, CertificateStatus.INVALID_CHAIN, "
              "ReferencesValidationSetting.VALID_OR_UNKNOWN_IDENTITY, RevocationCheckSettings.REQUIRED_IF_AVAILABLE, "
              "SignerTrustSettings.PLAYLIST_SIGNING, SignatureStatus.VALID]",
              "notYetValid,invalidChain,validOrUnknownIdentity,requiredIfInfoAvailable,playlistSigning,valid"},
         });
}

TEST_F(FixedAnswers, TestAutomation) {
    // The setup is empty and the rows declare what later rows use: m and k feed generateActions,
    // and e is printed by the last row. Brackets are added around some values because in a joined
    // array null and an empty string look alike, while '[' + null + ']' would give "[null]".
    // StageCapture drops what is assigned, so capturePTS reads 0 after being set to 5. The event's
    // clone keeps url and checksum but not pts, which goes from 12.5 to 0, and its string form
    // leaves pts out too.
    walk("import zarvel.automation.*;\nimport zarvel.geom.*;\n", "",
         {
             {"var a:AutomationAction = new AutomationAction() => '[' + a.type + ']'", "[]"},
             {"var m:MouseAutomationAction = new MouseAutomationAction(MouseAutomationAction.MOUSE_WHEEL, 3, 4, -2) => "
              "[m.type, m.stageX, m.stageY, m.delta]",
              "mouseWheel,3,4,-2"},
             {"var k:KeyboardAutomationAction = new KeyboardAutomationAction(KeyboardAutomationAction.KEY_UP, 65) => "
              "[k.type, k.keyCode]",
              "keyUp,65"},
             {"var g:ActionGenerator = new ActionGenerator(); g.generateAction(null); g.generateActions([m, k]) => 'ok'",
              "ok"},
             {"new Configuration()", "2012"},
             {"Configuration.deviceConfiguration = 'phone' => [Configuration.deviceConfiguration, "
              "'[' + Configuration.testAutomationConfiguration + ']']",
              ",[]"},
             {"var s:StageCapture = new StageCapture(); s.capture(StageCapture.CURRENT); s.cancel(); "
              "s.fileNameBase = 'f'; s.clipRect = new Rectangle(); s.captureSource = StageCapture.SCREEN; "
              "s.capturePTS = 5 => [s.fileNameBase, s.clipRect, s.captureSource, s.capturePTS, s.captureBitmapData()]",
              ",,,0,"},
             {"var e:StageCaptureEvent = new StageCaptureEvent(StageCaptureEvent.CAPTURE, true, false, 'u', 7, 12.5); "
              "var c:StageCaptureEvent = StageCaptureEvent(e.clone()) => [e.pts, c.pts, c.url, c.checksum, c.bubbles]",
              "12.5,0,u,7,true"},
             {"e", "[StageCaptureEvent type=\"capture\" bubbles=true cancelable=false eventPhase=2 url=\"u\" "
                   "checksum=7]"},
         });
}

TEST_F(FixedAnswers, ProcessesUpdaterAndFilePromises) {
    // The class goes in with the imports so that it stands ahead of the setup that creates it. Its
    // counter and the stream it returns let the rows watch the wrapper from outside. The row
    // calling w.open() must come before the one counting listeners, which expects the wrapper to
    // be listening for all nine event types. After "complete" and an explicit w.close(), the
    // promise has been closed once, not twice, and the two listeners checked are gone. The
    // start(null) row catches the error itself, because walk would trace just the id 3219.
    walk("import zarvel.desktop.*;\nimport zarvel.events.*;\nimport zarvel.net.*;\nimport zarvel.utils.*;\n"
         "class TestPromise implements IFilePromise {\n"
         "  public var closes:int = 0;\n"
         "  private var source:*;\n"
         "  public function TestPromise(source:*) { this.source = source; }\n"
         "  public function get relativePath():String { return 'a/b.txt'; }\n"
         "  public function get isAsync():Boolean { return true; }\n"
         "  public function open():IDataInput { return source; }\n"
         "  public function close():void { closes++; }\n"
         "  public function reportError(e:ErrorEvent):void {}\n"
         "}\n",
         "var p:NativeProcess = new NativeProcess();\n"
         "var source:URLStream = new URLStream();\n"
         "var promise:TestPromise = new TestPromise(source);\n"
         "var w:FilePromiseWrapper = new FilePromiseWrapper(promise);\n",
         {
             {"[NativeProcess.isSupported, p.running, p.standardOutput, p.standardError, p.standardInput]",
              "false,false,,,"},
             {"p.start(new NativeProcessStartupInfo())", "3219"},
             {"var m:String = ''; try { p.start(null); } catch (e:Error) { m = e.message; } => m",
              "Error #3219: The NativeProcess could not be started. 'Not supported in current profile.'"},
             {"p.exit(); p.closeInput(); var i:NativeProcessStartupInfo = new NativeProcessStartupInfo(); "
              "i.arguments = new Vector.<String>() => [i.executable, i.workingDirectory, i.arguments]",
              ",,"},
             {"[Updater.isSupported, new Updater() != null]", "false,true"},
             {"new Updater().update(null, '2')", "This method is not supported in this profile."},
             {"[NotificationType.INFORMATIONAL, NotificationType.CRITICAL]", "informational,critical"},
             {"[w.relativePath(), w.isAsync(), w.filePromise == promise, w.open() == source]", "a/b.txt,true,true,true"},
             {"['open', 'close', 'complete', 'progress', 'socketData', 'ioError', 'securityError', 'httpStatus', "
              "'httpResponseStatus'].filter(function(t:String, ...r):Boolean { return source.hasEventListener(t); })"
              ".length",
              "9"},
             {"source.dispatchEvent(new ProgressEvent(ProgressEvent.PROGRESS, false, false, 5, 10)); "
              "source.dispatchEvent(new Event(Event.COMPLETE)); w.close() => "
              "[promise.closes, source.hasEventListener('open'), source.hasEventListener('httpStatus')]",
              "1,false,false"},
             {"new FilePromiseWrapper(null).relativePath()", "1009"},
         });
}

TEST_F(FixedAnswers, AccessibilityAuthoringAndInstaller) {
    // Selection overrides nothing of its base; its two getters are found through
    // ISimpleTextSelection, and the base's get_ methods return their 3 and 7. For CustomActions
    // the null checks come before the unsupported answer: a null argument gives 2007, and 'a' with
    // 'b' gives 2013. XMLUI.getProperty(null) has no such check and answers 2013 at once. A plain
    // implementation throws for role and state, but its other methods answer null, false or 0. The
    // installer's install call returns quietly and isInstalled stays false.
    walk("import zarvel.accessibility.*;\nimport zarvel.desktop.*;\nimport korvani.utils.*;\n"
         "class Selection extends AccessibilityImplementation implements ISimpleTextSelection {\n"
         "  public function get selectionAnchorIndex():int { return 3; }\n"
         "  public function get selectionActiveIndex():int { return 7; }\n"
         "}\n",
         "var impl:AccessibilityImplementation = new AccessibilityImplementation();\n",
         {
             {"Accessibility.active", "false"},
             {"Accessibility.updateProperties()", "2014"},
             {"Accessibility.sendEvent(null, 0, 0)", "2014"},
             {"new Accessibility()", "2012"},
             {"[impl.stub, impl.errno]", "false,0"},
             {"impl.get_accRole(0)", "2143"},
             {"impl.get_accState(0)", "2144"},
             {"impl.accDoDefaultAction(0); impl.accSelect(1, 0) => [impl.get_accName(0), impl.get_accValue(0), "
              "impl.get_accDefaultAction(0), impl.isLabeledBy(null), impl.getChildIDArray(), impl.get_accSelection(), "
              "impl.accLocation(0), impl.get_accFocus()]",
              ",,,false,,,,0"},
             {"var s:Selection = new Selection() => [s.get_selectionAnchorIndex(), s.get_selectionActiveIndex()]",
              "3,7"},
             {"var p:AccessibilityProperties = new AccessibilityProperties() => "
              "['[' + p.name + p.description + p.shortcut + ']', p.silent, p.forceSimple, p.noAutoLabeling]",
              "[],false,false,false"},
             {"new XMLUI()", "2012"},
             {"XMLUI.getProperty(null)", "2013"},
             {"XMLUI.setProperty('a', 'b')", "2013"},
             {"XMLUI.accept()", "2013"},
             {"XMLUI.cancel()", "2013"},
             {"new CustomActions()", "2012"},
             {"CustomActions.installActions(null, null)", "2007"},
             {"var named:String = ''; try { CustomActions.installActions('a', null); } catch (e:TypeError) { "
              "named = e.message; } => named",
              "Error #2007: Parameter data must be non-null."},
             {"CustomActions.installActions('a', 'b')", "2013"},
             {"CustomActions.uninstallActions(null)", "2007"},
             {"CustomActions.getActions('a')", "2013"},
             {"CustomActions.actionsList", "2013"},
             {"var installer:ApplicationInstaller = new ApplicationInstaller(); "
              "installer.install(ApplicationInstallerMode.INSTALL_ONLY) => [installer.isInstalled, "
              "ApplicationInstaller.stringsDigest(<x/>), ApplicationInstaller.iconDigest(null)]",
              "false,,"},
             {"[ApplicationInstallerMode.INSTALL_ONLY, ApplicationInstallerMode.SHORTCUTS_ONLY, "
              "ApplicationInstallerMode.INSTALL_WITH_SHORTCUTS]",
              "install_only,shortcuts_only,install_with_shortcuts"},
         });
}

}  // namespace
}  // namespace tuvo
