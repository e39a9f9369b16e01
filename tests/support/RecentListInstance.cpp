// Another instance of the program as far as its recent-file list goes, for the tests that run
// two at once: a process of its own, so with its own copy of the settings in memory.
//
//   recent_list_instance ORGANIZATION APPLICATION CAPACITY
//
// The names are those the settings are kept under. Reads one command a line on standard
// input, "add PATH" or "remove INDEX", and answers at the start and after each command with
// the list it holds: one path a line (its bytes), then "end".
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "FileNames.h"
#include "RecentFileList.h"

namespace {

void Print(const RecentFileList& list) {
    for (const QString& path : list.Files()) {
        std::cout << EncodeFileName(path).toStdString() << '\n';
    }
    std::cout << "end" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "recent_list_instance: give ORGANIZATION APPLICATION CAPACITY\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromUtf8(argv[1]));
    QCoreApplication::setApplicationName(QString::fromUtf8(argv[2]));
    RecentFileList list(std::stoi(argv[3]));
    list.ReadList();
    Print(list);
    for (std::string line; std::getline(std::cin, line);) {
        if (line.starts_with("add ")) {
            list.Add(DecodeFileName(QByteArray::fromStdString(line.substr(4))));
        } else if (line.starts_with("remove ")) {
            list.Remove(std::stoi(line.substr(7)));
        }
        Print(list);
    }
    return 0;
}
