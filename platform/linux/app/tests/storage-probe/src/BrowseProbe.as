// A File's four dialogs in turn, each started when the one before ended:
// the event each ends with and what the File (or the files it lists) then
// names. A line "errors" says how a second dialog while one is open and a
// null title are refused.
package {
    import zarvel.errors.IllegalOperationError;
    import zarvel.events.*;
    import zarvel.filesystem.File;
    import zarvel.net.FileFilter;

    public class BrowseProbe {
        private var file:File = new File();
        private var step:int = 0;

        public function run():void {
            for each (var type:String in ['select', 'cancel', 'selectMultiple', 'ioError'])
                file.addEventListener(type, ended);
            next();
        }

        private function next():void {
            var filters:Array = [new FileFilter('Text', '*.txt')];
            switch (step++) {
            case 0: file.browseForOpen('Open', filters); refusals(); break;
            case 1: file.browseForOpenMultiple('Open several'); break;
            case 2: file.browseForSave('Save as'); break;
            case 3: file.browseForDirectory('Choose a folder'); break;
            default: trace('browsed');
            }
        }

        // While the first dialog is open: another one is refused, and a null
        // title is refused before that.
        private function refusals():void {
            var seen:Array = [];
            try { new File().browseForDirectory('Again'); seen.push('none'); }
            catch (e:IllegalOperationError) { seen.push(e.errorID); }
            try { new File().browseForSave(null); seen.push('none'); }
            catch (e:TypeError) { seen.push(e.errorID); }
            trace('errors ' + seen.join(' '));
        }

        private function ended(e:Event):void {
            var line:String = ['open', 'openMultiple', 'save', 'directory'][step - 1] + ' ' + e.type;
            if (e.type == 'select')
                line += ' ' + file.nativePath + ' ' + file.isDirectory;
            if (e is FileListEvent)
                for each (var f:File in FileListEvent(e).files)
                    line += ' ' + f.nativePath + ' ' + f.exists;
            if (e is IOErrorEvent)
                line += ' ' + IOErrorEvent(e).errorID;
            trace(line);
            next();
        }
    }
}
