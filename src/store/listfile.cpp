#include "store/listfile.h"

#include "store/csv.h"
#include "store/decode.h"
#include "store/error.h"
#include "store/table.h"

namespace keyvane {

std::string ListBytes(const ShortcutTable& table) {
    std::string out = "\xEF\xBB\xBF";
    for (int r = 1; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColCount(); ++c) {
            if (c > 0) out += ',';
            out += EncodeField(table.Cell(c, r));
        }
        out += "\r\n";
    }
    return out;
}

void SaveList(const ShortcutTable& table, const std::string& path, FileOps& files) {
    const std::string bytes = ListBytes(table);
    std::string temp;
    FileResult res = files.CreateTemp(path, temp);
    if (!res.ok) throw Error("Cannot create file \"" + path + "\". " + res.reason);

    std::string message;
    if (!(res = files.Write(bytes)).ok || !(res = files.Flush()).ok) {
        message = "Cannot write file \"" + path + "\". " + res.reason;
    }
    const FileResult closed = files.CloseTemp();
    if (message.empty() && !closed.ok) message = "Cannot write file \"" + path + "\". " + closed.reason;
    if (message.empty() && !(res = files.Replace(temp, path)).ok) {
        message = "Cannot create file \"" + path + "\". " + res.reason;
    }
    if (!message.empty()) {
        files.Remove(temp);
        throw Error(message);
    }
}

void LoadList(ShortcutTable& table, const std::string& path, FileOps& files, Locale& locale) {
    std::string bytes;
    const FileResult res = files.ReadAll(path, bytes);
    if (!res.ok) throw Error("Cannot open file \"" + path + "\". " + res.reason);
    if (bytes.empty()) return;

    std::vector<std::string> lines = SplitListLines(DecodeListBytes(bytes, locale));
    bytes = std::string();
    if (lines.empty()) throw Error("File is empty");

    std::vector<std::vector<std::string>> rows;
    rows.reserve(lines.size());
    for (std::string& line : lines) {
        rows.push_back(SplitFields(line));
        line = std::string();  // keep the peak near one copy of the text
    }
    table.ReplaceData(std::move(rows));
}

}  // namespace keyvane
