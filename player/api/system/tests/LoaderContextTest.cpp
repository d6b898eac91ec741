// SecurityDomain, the loader contexts and the package functions of
// zarvel.system, zarvel.utils and zarvel.errors from script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/AppRuntime.h"
#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Fixture for scripts that use the system and errors packages by short names. It relies on the
// base class for launch and shutdown and adds only script text.
class SystemScripts : public testing::LaunchedHost {
protected:
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.system.*;\nimport zarvel.errors.*;\n" + source);
    }
    // Takes a statement, not a value: it traces 'ok' when the call returns and the errorID when it
    // throws, so the script continues either way.
    static std::string attempt(const std::string& call) {
        return "try { " + call + "; trace('ok'); } catch (e:Error) { trace(e.errorID); }\n";
    }
};

// The realm's one domain object, which scripts cannot make themselves.
TEST_F(SystemScripts, OneSecurityDomainPerRealm) {
    // The comparison is repeated after the refused constructor call, to show that the failed
    // attempt leaves the realm's object in place.
    EXPECT_EQ(run("var a:SecurityDomain = SecurityDomain.currentDomain;\n"
                  "trace(a != null, a == SecurityDomain.currentDomain, a.domainID);\n" +
                  attempt("new SecurityDomain()") + "trace(SecurityDomain.currentDomain == a);\n"),
              (Lines{"true true null", "2012", "true"}));
    // A later program of the same realm sees the same object.
    EXPECT_EQ(run("trace(SecurityDomain.currentDomain.domainID);\n" + attempt("new SecurityDomain()")),
              (Lines{"null", "2012"}));
}

// The application's own code imports no code unless it says so.
TEST_F(SystemScripts, LoaderContextsAndTheirDefaults) {
    // Setting allowLoadBytesCodeExecution also turns allowCodeImport on, as the second line shows.
    // The constructor's arguments are the policy flag, the application domain and the security
    // domain, in that order. A JPEGLoaderContext given only its filter value of 0.5 keeps the
    // plain context's defaults.
    EXPECT_EQ(run("var c:LoaderContext = new LoaderContext();\n"
                  "trace(c.checkPolicyFile, c.applicationDomain, c.securityDomain, c.allowCodeImport,\n"
                  "      c.requestedContentParent, c.parameters, c.imageDecodingPolicy);\n"
                  "c.allowLoadBytesCodeExecution = true;\n"
                  "trace(c.allowCodeImport, c.allowLoadBytesCodeExecution);\n"
                  "var d:ApplicationDomain = new ApplicationDomain();\n"
                  "var s:LoaderContext = new LoaderContext(true, d, SecurityDomain.currentDomain);\n"
                  "trace(s.checkPolicyFile, s.applicationDomain == d, s.securityDomain == SecurityDomain.currentDomain);\n"
                  "var j:JPEGLoaderContext = new JPEGLoaderContext(0.5);\n"
                  "trace(j.deblockingFilter, j.checkPolicyFile, j.imageDecodingPolicy, j.allowCodeImport);\n"
                  "trace(ImageDecodingPolicy.ON_DEMAND, ImageDecodingPolicy.ON_LOAD);\n"),
              (Lines{"false null null false null null onDemand", "true true", "true true true",
                     "0.5 false onDemand false", "onDemand onLoad"}));
}

// The alias is found from an instance as well as from the class, and a class without one has no
// alias attribute at all, so its length is 0. Object has no superclass, so its superclass name is
// null, the same answer null itself gets as a class name.
TEST_F(SystemScripts, PackageFunctionsAndPermissionError) {
    // The expected "fscommand: quit " ends in a blank because the omitted argument is empty but
    // its separator is still written. A null command throws error 2007 instead of being traced.
    // PermissionError puts its message in quotes, even an empty one, and takes errorID from its
    // second argument.
    EXPECT_EQ(run("import zarvel.utils.*; import zarvel.net.registerClassAlias;\n"
                  "class Aliased {}\nclass Plain {}\n"
                  "registerClassAlias('pkg.Aliased', Aliased);\n"
                  "trace(describeType(new Aliased()).@alias, describeType(Aliased).@alias,\n"
                  "      describeType(new Plain()).@alias.length(), describeType(5).@name);\n"
                  "trace(getQualifiedClassName(new LoaderContext()), getQualifiedSuperclassName(new JPEGLoaderContext()),\n"
                  "      getQualifiedClassName(null), getQualifiedSuperclassName(Object));\n"
                  "var p:PermissionError = new PermissionError('denied', 7);\n"
                  "trace(p.toString(), p.errorID, p.name, new PermissionError('', 0).toString(), p is Error);\n"
                  "fscommand('quit');\nfscommand('exec', 'program');\n" +
                  attempt("fscommand(null)")),
              (Lines{"pkg.Aliased pkg.Aliased 0 int", "zarvel.system::LoaderContext zarvel.system::LoaderContext null null",
                     "PermissionError: 'denied' 7 PermissionError PermissionError: '' true", "fscommand: quit ",
                     "fscommand: exec program", "2007"}));
}

}  // namespace
}  // namespace tuvo
