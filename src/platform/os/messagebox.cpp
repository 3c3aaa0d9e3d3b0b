/*
 * Settles the answer of a message box when no button was pressed, and words the log line for an
 * unseen one. Default and dismissed answers differ only where there is a second button: YesNo
 * gives Yes or No, OkCancel gives Ok or Cancel.
 */
#include "platform/os/messagebox.h"

namespace platform {

MessageBoxAnswer DefaultAnswer(MessageBoxType type) {
    return type == MessageBoxType::YesNo ? MessageBoxAnswer::Yes : MessageBoxAnswer::Ok;
}

MessageBoxAnswer DismissedAnswer(MessageBoxType type) {
    switch (type) {
    case MessageBoxType::OkCancel:
        return MessageBoxAnswer::Cancel;
    case MessageBoxType::YesNo:
        return MessageBoxAnswer::No;
    default:
        return MessageBoxAnswer::Ok;
    }
}

const char* AnswerName(MessageBoxAnswer answer) {
    switch (answer) {
    case MessageBoxAnswer::Ok:
        return "OK";
    case MessageBoxAnswer::Cancel:
        return "Cancel";
    case MessageBoxAnswer::Yes:
        return "Yes";
    case MessageBoxAnswer::No:
        return "No";
    }
    return "OK";
}

std::string UnseenMessageBoxLine(std::string_view caption, std::string_view text, MessageBoxAnswer answer) {
    std::string line = "message box";
    // An empty caption drops its quotes too: "message box: Disk full (answered OK)".
    if (!caption.empty()) {
        line += " \"";
        line += caption;
        line += "\"";
    }
    line += ": ";
    line += text;
    line += " (answered ";
    line += AnswerName(answer);
    line += ")";
    return line;
}

} // namespace platform
