// File: one file or directory, named by a native path or a URL (file:,
// app:, app-storage:). This half keeps the path algebra (normalising,
// resolving, relative paths, the URL forms, the standard directories);
// everything that touches the file system is native (FileNatives.cpp).
//
// A File derived from the application directory (flag 64) or the storage
// directory (flag 16) keeps a redline: the length of its root's path. Paths
// resolved from it never climb above that root: ".." stops there, and the
// natives resolve every component inside the root.
package zarvel.filesystem {
    import zarvel.errors.IOError;
    import zarvel.errors.IllegalOperationError;
    import zarvel.net.FileReference;

    [native(cls="FileClass", instance="FileObject", methods="auto")]
    public class File extends FileReference {
        private static const kInvalidCallError:uint = 2037;
        private static const kNullPointerError:uint = 2007;
        private static const kInvalidParamError:uint = 2004;
        private static const kFileBadPathName:uint = 3000;
        private static const kFileAccessDenied:* = 3001;
        private static const kFileDoesNotExist:* = 3003;
        private static const kFilePermissionUpload:uint = 1;
        private static const kFilePermissionProgrammatic:uint = 8;
        private static const kFilePermissionLocalStore:uint = 16;
        private static const kFilePermissionTemp:uint = 32;
        private static const kFilePermissionAppResource:uint = 64;

        private static var _separator:String = initSeparator();
        private static var _systemCharset:String = initSystemCharset();
        private static var _lineEnding:String = _separator == "\\" ? "\r\n" : "\n";
        private static var parentComps:Array = [".."];
        private static var pathIsURL:RegExp = new RegExp("^ (file | app | app-storage | content ) : ", "xi");
        private static var uriParts:RegExp =
            new RegExp("^ (([^:\\/?#]+):)? (\\/\\/([^\\/?#]*))? ([^?#]*) (\\?([^#]*))? (\\#(.*))? $", "xi");
        private static var fileUrlLocalhostPrefix:RegExp = new RegExp("^ file:\\/\\/localhost\\/ ", "xi");
        private static var m_userDirectoryPath:String = null;
        private static var m_documentsDirectoryPath:String = null;
        private static var m_desktopDirectoryPath:String = null;
        private static var m_appDataDirectoryPath:String = null;
        private static var m_appStorageDirectoryPath:String = null;
        private static var m_appResourceDirectoryPath:String = null;
        private static var m_cacheDirectoryPath:String = null;
        private static var ensureappStorageDir:Boolean = true;

        private static native function initSeparator():String;
        private static native function initSystemCharset():String;
        private static native function initUserDir():String;
        private static native function initDocumentsDir():String;
        private static native function initDesktopDir():String;
        private static native function initAppDataDirRoot():String;
        private static native function initCacheDir():String;
        private static native function initAppResourceDir():String;
        private static native function _createTempFile():String;
        private static native function _createTempDirectory():String;
        private static native function urlFromPath(path:String):String;
        private static native function pathFromUrl(url:String):String;
        private static native function _getNativePathFor(ref:File):String;
        private static native function _getFlagsFor(ref:File):uint;
        private static native function _getRedlineFor(ref:File):uint;
        private static native function _checkAccessFor(ref:File):void;
        private static native function _checkPathAccessFor(ref:File):void;
        private static native function _checkUpdateFor(ref:File):void;
        private static native function _setFileInfo(ref:File, path:String, flags:uint, redline:uint):void;

        public static native function getRootDirectories():Array;

        public static function get separator():String {
            return _separator;
        }
        public static function get lineEnding():String {
            return _lineEnding;
        }
        public static function get systemCharset():String {
            _checkAccessFor(null);
            return _systemCharset;
        }

        private static function get userDirectoryPath():String {
            if (m_userDirectoryPath == null)
                m_userDirectoryPath = normalizePath(initUserDir());
            return m_userDirectoryPath;
        }
        private static function get documentsDirectoryPath():String {
            if (m_documentsDirectoryPath == null)
                m_documentsDirectoryPath = normalizePath(initDocumentsDir());
            return m_documentsDirectoryPath;
        }
        private static function get desktopDirectoryPath():String {
            if (m_desktopDirectoryPath == null)
                m_desktopDirectoryPath = normalizePath(initDesktopDir());
            return m_desktopDirectoryPath;
        }
        private static function get cacheDirectoryPath():String {
            if (m_cacheDirectoryPath == null)
                m_cacheDirectoryPath = normalizePath(initCacheDir());
            return m_cacheDirectoryPath;
        }
        private static function get appResourceDirectoryPath():String {
            if (m_appResourceDirectoryPath == null)
                m_appResourceDirectoryPath = normalizePath(initAppResourceDir());
            return m_appResourceDirectoryPath;
        }
        // The application's data directory: the storage directory ("Local
        // Store") and the stores of shared objects and the encrypted local
        // store lie below it.
        private static function get appDataDirectoryPath():String {
            if (m_appDataDirectoryPath == null)
                m_appDataDirectoryPath = normalizePath(initAppDataDirRoot());
            return m_appDataDirectoryPath;
        }
        private static function get appStorageDirectoryPath():String {
            if (m_appStorageDirectoryPath == null)
                m_appStorageDirectoryPath = normalizePath(appDataDirectoryPath + _separator + "Local Store");
            return m_appStorageDirectoryPath;
        }

        public static function get userDirectory():File {
            return getFile(userDirectoryPath, 0, 0);
        }
        public static function get documentsDirectory():File {
            return getFile(documentsDirectoryPath, 0, 0);
        }
        public static function get desktopDirectory():File {
            return getFile(desktopDirectoryPath, 0, 0);
        }
        public static function get cacheDirectory():File {
            return getFile(cacheDirectoryPath, 0, 0);
        }
        public static function get applicationDirectory():File {
            return getFile(appResourceDirectoryPath, kFilePermissionAppResource, 0);
        }
        public static function get applicationStorageDirectory():File {
            var f:File = getFile(appStorageDirectoryPath, kFilePermissionLocalStore, 0);
            if (ensureappStorageDir) {
                f.createDirectory();
                ensureappStorageDir = false;
            }
            return f;
        }
        public static function get applicationRemovableStorageDirectory():File {
            return null;
        }
        public static function get workingDirectory():File {
            return null;
        }

        public static function createTempFile():File {
            return new File(_createTempFile());
        }
        public static function createTempDirectory():File {
            return new File(_createTempDirectory());
        }

        private static function getFile(path:String, flags:uint = 0, redline:uint = 0):File {
            var f:File = new File();
            f.setFileInfo(path, flags, redline);
            return f;
        }

        // "/" and the kept parts of path, then of components: "" and "."
        // are skipped, ".." drops the last kept part (among the components
        // only above the boundary, which keepBase puts at the path's parts).
        private static function normalizePath(path:String, components:Array = null, keepBase:Boolean = false):String {
            var kept:Array = [];
            var parts:Array = path.split(_separator);
            for each (var p:String in parts) {
                if (p == "" || p == ".")
                    continue;
                if (p == "..") {
                    if (kept.length > 0)
                        kept.pop();
                } else {
                    kept.push(p);
                }
            }
            var boundary:int = keepBase ? kept.length : 0;
            if (components != null) {
                for each (var c:String in components) {
                    if (c == "" || c == ".")
                        continue;
                    if (c == "..") {
                        if (kept.length > boundary)
                            kept.pop();
                    } else {
                        kept.push(c);
                    }
                }
            }
            return "/" + kept.join("/");
        }

        private static function pathHasPrefix(path:String, prefix:String):Boolean {
            if (path.length < prefix.length)
                return false;
            if (path.length == prefix.length)
                return path == prefix;
            if (path.substr(0, prefix.length) != prefix)
                return false;
            return prefix.charAt(prefix.length - 1) == _separator || path.charAt(prefix.length) == _separator;
        }

        private static function pathIsRelative(path:String):Boolean {
            return path.charAt(0) != "/";
        }

        public function File(path:String = null) {
            super();
            if (path != null) {
                if (pathIsURL.test(path))
                    url = path;
                else
                    nativePath = path;
            }
        }

        private native function _exists():Boolean;
        private native function _isDirectory():Boolean;
        private native function _isHidden():Boolean;
        private native function _isSymbolicLink():Boolean;
        private native function _getCanonicalPath():String;
        private native function _cancel():void;
        private native function _getNativePath():String;
        private native function _getSize():Number;

        public native function createDirectory():void;
        public native function deleteFile():void;
        public native function deleteDirectory(deleteDirectoryContents:Boolean = false):void;
        public native function moveToTrash():void;
        public native function copyTo(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function moveTo(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function getDirectoryListing():Array;
        public native function deleteFileAsync():void;
        public native function deleteDirectoryAsync(deleteDirectoryContents:Boolean = false):void;
        public native function moveToTrashAsync():void;
        public native function copyToAsync(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function moveToAsync(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function getDirectoryListingAsync():void;
        public native function get spaceAvailable():Number;
        public native function get preventBackup():Boolean;
        public native function set preventBackup(value:Boolean):void;

        public function get exists():Boolean {
            return _exists();
        }
        public function get isDirectory():Boolean {
            return _isDirectory();
        }
        public function get isHidden():Boolean {
            return _isHidden();
        }
        public function get isPackage():Boolean {
            _exists();
            return false;
        }
        public function get isSymbolicLink():Boolean {
            return _isSymbolicLink();
        }
        override public function cancel():void {
            super.cancel();
            _cancel();
        }

        // The last component of the path, and what follows its last ".".
        override public function get name():String {
            var p:String = _getNativePathFor(this);
            if (p == null)
                Error.throwError(IllegalOperationError, kInvalidCallError);
            return p == "/" ? "" : p.substr(p.lastIndexOf(_separator) + 1);
        }
        override public function get extension():String {
            var n:String = name;
            var dot:int = n.lastIndexOf(".");
            return dot < 0 ? null : n.substr(dot + 1);
        }
        // The size of the file in bytes.
        override public function get size():Number {
            return _getSize();
        }

        public function get nativePath():String {
            _checkPathAccessFor(this);
            return _getNativePath();
        }
        public function set nativePath(value:String):void {
            _checkAccessFor(null);
            if (value == null)
                Error.throwError(ArgumentError, kNullPointerError, "nativePath");
            if (value == "" || pathIsRelative(value))
                Error.throwError(ArgumentError, kInvalidParamError);
            _setFileInfo(this, normalizePath(value), kFilePermissionProgrammatic, 0);
        }

        public function get url():String {
            _checkAccessFor(this);
            var flags:uint = _getFlagsFor(this);
            if (flags & kFilePermissionLocalStore)
                return rootedUrl("app-storage:", applicationStorageDirectory);
            if (flags & kFilePermissionAppResource)
                return rootedUrl("app:", applicationDirectory);
            var u:String = urlFromPath(_getNativePathFor(this));
            if (u.substr(0, 7) == "file://" && u.substr(0, 8) != "file:///")
                u = "file:///" + u.substr(7);
            if (fileUrlLocalhostPrefix.test(u))
                u = u.replace(fileUrlLocalhostPrefix, "file:///");
            return u;
        }
        private function rootedUrl(scheme:String, root:File):String {
            var rel:String = root.getRelativePath(this, false);
            if (rel == null)
                Error.throwError(IllegalOperationError, kInvalidCallError);
            var out:String = scheme;
            var parts:Array = rel.split("/");
            for each (var p:String in parts)
                out += "/" + encodeURIComponent(p);
            return out;
        }
        public function set url(value:String):void {
            var m:Array = uriParts.exec(value);
            if (m == null || m[2] == null || m[2] == "")
                Error.throwError(ArgumentError, kInvalidParamError);
            var scheme:String = String(m[2]).toLowerCase();
            var authority:* = m[4];
            // "file:///path" has an authority, an empty one: only a named
            // host other than localhost is refused.
            if (authority != null && authority != "" && authority != "localhost" && scheme != "content")
                Error.throwError(ArgumentError, kInvalidParamError);
            var path:String = m[5];
            if (path.charAt(0) != "/")
                Error.throwError(ArgumentError, kInvalidParamError);
            if (scheme == "file") {
                nativePath = pathFromUrl("file://" + path);
            } else if (scheme == "app-storage") {
                applicationStorageDirectory.resolveComponents(decodeURIComponent(path).split("/"), this, true);
            } else if (scheme == "app") {
                applicationDirectory.resolveComponents(decodeURIComponent(path).split("/"), this, true);
            } else {
                Error.throwError(ArgumentError, kInvalidParamError);
            }
        }

        public function get parent():File {
            var p:File = resolveComponents(parentComps, null, false);
            return _getNativePathFor(p) == _getNativePathFor(this) ? null : p;
        }

        public function resolvePath(path:String):File {
            if (path == null)
                Error.throwError(ArgumentError, kNullPointerError, "path");
            if (pathIsRelative(path))
                return resolveComponents(path.split("/"), null, false);
            // An absolute path where a relative one is expected: below a root
            // of the application it may name nothing outside that root.
            var flags:uint = _getFlagsFor(this);
            if ((flags & (kFilePermissionLocalStore | kFilePermissionAppResource)) != 0) {
                var base:String = _getNativePathFor(this);
                var root:String = base.substr(0, _getRedlineFor(this));
                var f:File = new File(path);
                if (!pathHasPrefix(_getNativePathFor(f), root))
                    Error.throwError(ArgumentError, kInvalidParamError);
                return resolveComponents(normalizePath(path).substr(root.length).split("/"), null, false);
            }
            return new File(path);
        }

        // Public to the other classes of the file system: the File whose
        // path is this File's with the components applied.
        public function resolveComponents(components:Array, result:File = null, keepBase:Boolean = false):File {
            if (result == null)
                result = new File();
            var base:String = _getNativePathFor(this);
            if (base == null)
                Error.throwError(IllegalOperationError, kInvalidCallError);
            var flags:uint = _getFlagsFor(this);
            var redline:uint = _getRedlineFor(this);
            var candidate:String = normalizePath(base, components, keepBase);
            if (redline != 0 && !pathHasPrefix(candidate, base.substr(0, redline))) {
                if ((flags & (kFilePermissionLocalStore | kFilePermissionAppResource)) != 0) {
                    candidate = base.substr(0, redline);
                } else {
                    flags = kFilePermissionProgrammatic;
                    redline = 0;
                }
            }
            result.setFileInfo(candidate, flags, redline);
            return result;
        }

        public function getRelativePath(ref:FileReference, useDotDot:Boolean = false):String {
            if (ref == null)
                Error.throwError(ArgumentError, kNullPointerError, "ref");
            var other:File = ref as File;
            if (other == null)
                return null;
            _checkAccessFor(this);
            _checkAccessFor(other);
            var mine:uint = _getFlagsFor(this), theirs:uint = _getFlagsFor(other);
            if ((mine & kFilePermissionLocalStore) != (theirs & kFilePermissionLocalStore) ||
                (mine & kFilePermissionAppResource) != (theirs & kFilePermissionAppResource))
                return null;
            var a:Array = splitPath(_getNativePathFor(this));
            var b:Array = splitPath(_getNativePathFor(other));
            if (!useDotDot && b.length < a.length)
                return null;
            var i:int = 0;
            while (i < a.length && i < b.length && a[i] == b[i])
                ++i;
            if (useDotDot) {
                if (i == 0 || (i <= 2 && (a[1] == "mnt" || a[1] == "Volumes")))
                    return null;
            } else {
                if (a.length > 0 && a[a.length - 1] == "")
                    a.pop();
                if (i != a.length)
                    return null;
            }
            var out:Array = [];
            for (var k:int = i; k < a.length; ++k)
                out.push("..");
            for (var j:int = i; j < b.length; ++j)
                out.push(b[j]);
            return out.join("/");
        }
        private static function splitPath(p:String):Array {
            var parts:Array = p.split(_separator);
            return parts.length == 1 && parts[0] == "" ? [] : parts;
        }

        public function canonicalize():void {
            _checkPathAccessFor(this);
            var canonical:String = _getCanonicalPath();
            var normalised:String = normalizePath(canonical);
            var flags:uint = _getFlagsFor(this);
            var redline:uint = _getRedlineFor(this);
            if (redline != 0 && !pathHasPrefix(normalised, canonical.substr(0, redline))) {
                flags = kFilePermissionProgrammatic;
                redline = 0;
            }
            _setFileInfo(this, normalised, flags, redline);
        }

        public function clone():File {
            var p:String = _getNativePathFor(this);
            if (p == null)
                return new File();
            return getFile(p, _getFlagsFor(this), _getRedlineFor(this));
        }

        public function setFileInfo(path:String, flags:uint = 0, redline:uint = 0):void {
            if (redline == 0 && (flags & (kFilePermissionAppResource | kFilePermissionLocalStore |
                                          kFilePermissionTemp)) != 0)
                redline = path.length;
            _setFileInfo(this, path, flags | kFilePermissionProgrammatic, redline);
        }

        public function get downloaded():Boolean {
            _checkAccessFor(this);
            return false;
        }
        public function set downloaded(value:Boolean):void {
            _checkAccessFor(this);
        }

        public function openWithDefaultApplication():void {
            var p:String = _getNativePathFor(this);
            if (p != null && pathHasPrefix(p, appResourceDirectoryPath))
                Error.throwError(IllegalOperationError, kFileBadPathName);
            _checkAccessFor(this);
            if (!exists)
                Error.throwError(IOError, kFileDoesNotExist);
            Error.throwError(IOError, 3001);
        }

        // The dialogs of the FileReference machinery (FileBrowse.cpp): the
        // choice becomes this File's path ("select"), new Files
        // ("selectMultiple"), or nothing ("cancel").
        public native function browseForOpen(title:String, typeFilter:Array = null):void;
        public native function browseForOpenMultiple(title:String, typeFilter:Array = null):void;
        public native function browseForSave(title:String):void;
        public native function browseForDirectory(title:String):void;
    }
}
