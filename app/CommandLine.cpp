/*
 * Turns the program's argument list into a CCommandLineInfo, and builds the usage text from the
 * same OPTIONS table. Each table entry gives an option's spellings, the names of its values, the
 * command it asks for or qualifies, and a store function that checks and records its values. Parse
 * walks the arguments once: "--" ends the options, any value an option takes is consumed
 * literally, and at most one command option may appear, while qualifiers are only collected. After
 * the walk, qualifiers are checked against the command and against --density, defaults are filled
 * in, and the leftover file arguments are counted. Any error returns an Invalid info carrying a
 * French message, with showUsage set for misuse of syntax and clear for a bad value.
 */
#include "CommandLine.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace {

using Shell = CCommandLineInfo::Shell;

// Stores an option's values; returns why they are not valid, empty when they are.
using Store = QString (*)(CCommandLineInfo& info, const QStringList& values);

// One entry of OPTIONS. A qualifier's `files` is never read, because Parse counts files by the
// command option.
struct Option {
    const char* names;   // its spellings, separated by '|'
    const char* values;  // the values that follow it, as the usage names them
    Shell command;       // the command it asks for, or the one it qualifies
    bool qualifier;      // it only qualifies `command`, which another option asks for
    int files;           // how many FICHIER arguments its command takes
    const char* help;
    Store store;
};

// Parse passes exactly as many values as the option's `values` names, so at(0) and at(1) are
// always in range.
QString StoreFile(CCommandLineInfo& info, const QStringList& values) {
    info.fileName = values.at(0);
    return {};
}

QString StoreFileAndPrinter(CCommandLineInfo& info, const QStringList& values) {
    info.fileName = values.at(0);
    info.printerName = values.at(1);
    return {};
}

QString StoreOutput(CCommandLineInfo& info, const QStringList& values) {
    info.outputFile = values.at(0);
    return {};
}

QString StoreSize(CCommandLineInfo& info, const QStringList& values) {
    // The pattern keeps each side to at most five digits, so toInt cannot overflow; a value that
    // does not match gives 0 and fails the range test. "800x600" passes, while "0x600" and
    // "800X600" fail (the x is lowercase only).
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const auto match = form.match(values.at(0));
    const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
    const int most = CCommandLineInfo::MAX_RENDER_SIDE;
    if (width < 1 || height < 1 || width > most || height > most) {
        return QStringLiteral("taille '%1' invalide (attendu LxH, de 1 à %2 chacun)")
            .arg(values.at(0))
            .arg(most);
    }
    info.outputSize = QSize(width, height);
    return {};
}

QString StoreDensity(CCommandLineInfo& info, const QStringList&) {
    info.density = true;
    return {};
}

QString StoreQuality(CCommandLineInfo& info, const QStringList& values) {
    static const QRegularExpression form(QStringLiteral("^\\d{1,6}$"));
    // At most six digits, so toInt stays within int; a sign, as in "+5", fails the pattern.
    const int quality = form.match(values.at(0)).hasMatch() ? values.at(0).toInt() : 0;
    const int most = CCommandLineInfo::MAX_RENDER_QUALITY;
    if (quality < 1 || quality > most) {
        return QStringLiteral(
                   "qualité '%1' invalide (attendu un nombre de points par pixel, de 1 à %2)")
            .arg(values.at(0))
            .arg(most);
    }
    info.quality = quality;
    return {};
}

QString StoreMaxPoints(CCommandLineInfo& info, const QStringList& values) {
    static const QRegularExpression form(QStringLiteral("^\\d{1,13}$"));
    // Thirteen digits always fit in a long long.
    const long long points = form.match(values.at(0)).hasMatch() ? values.at(0).toLongLong() : 0;
    const long long most = CCommandLineInfo::MAX_RENDER_POINTS;
    if (points < 1 || points > most) {
        return QStringLiteral(
                   "nombre de points '%1' invalide (attendu un nombre entier, de 1 à %2)")
            .arg(values.at(0))
            .arg(most);
    }
    info.maxPoints = points;
    return {};
}

QString StoreDepth(CCommandLineInfo& info, const QStringList& values) {
    // Any of the three depths is accepted here; which depth suits which format is checked by
    // MisfitDepth after the walk, because the output name may come later.
    static const QRegularExpression form(QStringLiteral("^(8|16|32)$"));
    if (!form.match(values.at(0)).hasMatch()) {
        return QStringLiteral(
                   "profondeur '%1' invalide (attendu 8 ou 16 bits par canal en PNG, 16 ou 32 "
                   "en OpenEXR)")
            .arg(values.at(0));
    }
    info.depth = values.at(0).toInt();
    return {};
}

QString StoreNothing(CCommandLineInfo&, const QStringList&) {
    return {};
}

// Only a flag; Parse lets it through only with --render.
QString StoreFit(CCommandLineInfo& info, const QStringList&) {
    info.fitFigure = true;
    return {};
}

// The print switches keep the framework's spelling: '/' or '-', in either case.
const Option OPTIONS[] = {
    {"/p|-p", "FICHIER", Shell::FilePrint, false, 0,
     "imprime FICHIER sur l'imprimante par défaut, sans fenêtre", StoreFile},
    {"/pt|-pt", "FICHIER IMPRIMANTE", Shell::FilePrintTo, false, 0,
     "imprime FICHIER sur l'imprimante nommée, sans fenêtre", StoreFileAndPrinter},
    {"--render", "SORTIE.png", Shell::Render, false, 1,
     "dessine la fougère de FICHIER (un fichier .ifs), ou celle du départ, dans SORTIE.png, "
     "sans fenêtre",
     StoreOutput},
    {"--size", "LxH", Shell::Render, true, 0,
     "la taille de l'image de --render (1024x768 par défaut)", StoreSize},
    {"--fit", "", Shell::Render, true, 0,
     "--render dessine la figure entière, centrée dans l'image, au lieu de la vue de la fenêtre",
     StoreFit},
    {"--density", "", Shell::Render, true, 0,
     "--render dessine la densité des points de la figure, aux couleurs et au ton que FICHIER "
     "enregistre, au lieu des points",
     StoreDensity},
    {"--quality", "N", Shell::Render, true, 0,
     "la qualité de --density : N points par pixel, de 1 à 100000 (300 par défaut)", StoreQuality},
    {"--max-points", "N", Shell::Render, true, 0,
     "--density compte au plus N points en tout : une grande image en a moins par pixel et se "
     "dessine dans un temps borné (pour les vignettes)",
     StoreMaxPoints},
    {"--depth", "N", Shell::Render, true, 0,
     "--density écrit N bits par canal : 8 ou 16 en PNG (8 par défaut) ; une SORTIE en .exr "
     "s'écrit en OpenEXR, en 16 bits (demi-flottants, par défaut) ou 32 (flottants)",
     StoreDepth},
    {"--midi-inputs", "", Shell::MidiInputs, false, 0,
     "affiche les entrées MIDI que vandrel voit, une par ligne", StoreNothing},
    {"--version", "", Shell::Version, false, 0, "affiche le nom et la version du programme",
     StoreNothing},
    {"--help|-h", "", Shell::Help, false, 0, "affiche cette aide", StoreNothing},
};

// Without an option the program opens the one FICHIER given, or a new document.
constexpr int FILES_WITHOUT_OPTION = 1;

QStringList Names(const Option& option) {
    return QString::fromLatin1(option.names).split(QLatin1Char('|'));
}

QStringList Values(const Option& option) {
    return QString::fromUtf8(option.values).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A '/' spelling matches in either case and with '-' in place of '/': "/pt" matches "/PT", "-pt"
// and "-Pt". Any other spelling must match exactly.
bool Matches(const Option& option, const QString& argument) {
    for (const QString& name : Names(option)) {
        const bool slashForm = name.startsWith(QLatin1Char('/'));
        if (slashForm
                ? argument.compare(name, Qt::CaseInsensitive) == 0 ||
                      argument.compare(QLatin1Char('-') + name.mid(1), Qt::CaseInsensitive) == 0
                : argument == name) {
            return true;
        }
    }
    return false;
}

// A lone "-" is not taken as an option, so it counts as a file argument.
bool LooksLikeOption(const QString& argument) {
    return argument.size() > 1 && argument.startsWith(QLatin1Char('-'));
}

// The option spelt `argument`, or none.
const Option* FindOption(const QString& argument) {
    // The first entry that matches, in table order.
    for (const Option& candidate : OPTIONS) {
        if (Matches(candidate, argument)) {
            return &candidate;
        }
    }
    return nullptr;
}

// The option that asks for the command a qualifier qualifies.
const Option* CommandOption(const Option& qualifier) {
    // For --size this is --render, the one command option with Shell::Render. Every qualifier in
    // OPTIONS qualifies Render, so for them the result is never null.
    for (const Option& candidate : OPTIONS) {
        if (!candidate.qualifier && candidate.command == qualifier.command) {
            return &candidate;
        }
    }
    return nullptr;
}

// Why a qualifier given stands without the option it qualifies; empty when none does.
QString MisplacedQualifier(const CCommandLineInfo& info, const Option* command,
                           const std::vector<const Option*>& qualifiers) {
    // The first qualifier with no command, or with another command, is reported by its first
    // spelling and its owner's first spelling.
    for (const Option* qualifier : qualifiers) {
        if (command == nullptr || command->command != qualifier->command) {
            const Option* owner = CommandOption(*qualifier);
            return QStringLiteral("%1 ne s'emploie qu'avec %2")
                .arg(Names(*qualifier).constFirst(), Names(*owner).constFirst());
        }
    }
    // These checks come after the match with --render: "--render out.png --quality 50" passes the
    // loop above but is refused here.
    if (info.quality != 0 && !info.density) {
        return QStringLiteral("--quality ne s'emploie qu'avec --density");
    }
    if (info.maxPoints != 0 && !info.density) {
        return QStringLiteral("--max-points ne s'emploie qu'avec --density");
    }
    if (info.depth != 0 && !info.density) {
        return QStringLiteral("--depth ne s'emploie qu'avec --density");
    }
    // openExr can only be set under --render, so "--render out.exr" without --density ends here.
    if (info.openExr && !info.density) {
        return QStringLiteral(
            "une image OpenEXR (.exr) ne se dessine qu'en densité ; ajoutez --density, ou "
            "nommez la sortie .png");
    }
    return {};
}

// Why the depth asked for is not one the output's format is written in; empty when it is.
QString MisfitDepth(const CCommandLineInfo& info) {
    // Depth 16 suits both formats; only 32 with PNG and 8 with OpenEXR are refused.
    if (info.depth == 32 && !info.openExr) {
        return QStringLiteral(
            "--depth 32 ne s'écrit qu'en OpenEXR ; nommez la sortie .exr, ou choisissez "
            "--depth 8 ou 16 pour un PNG");
    }
    if (info.depth == 8 && info.openExr) {
        return QStringLiteral(
            "une image OpenEXR (.exr) s'écrit en 16 ou 32 bits par canal ; choisissez --depth "
            "16 ou 32, ou nommez la sortie .png");
    }
    return {};
}

// Every other field keeps its default.
CCommandLineInfo Invalid(const QString& error, bool showUsage) {
    CCommandLineInfo info;
    info.shellCommand = Shell::Invalid;
    info.error = error;
    info.showUsage = showUsage;
    return info;
}

}  // namespace

CCommandLineInfo CCommandLineInfo::Parse(const QStringList& arguments) {
    CCommandLineInfo info;
    const Option* command = nullptr;
    QString commandSpelling;
    std::vector<const Option*> qualifiers;
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Only the first "--" ends the options; any later "--" is taken as a file.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const Option* option = optionsEnded ? nullptr : FindOption(argument);
        if (option == nullptr) {
            // After "--", any argument is a file, so "-- -fern.ifs" opens a file whose name starts
            // with a dash.
            if (!optionsEnded && LooksLikeOption(argument)) {
                return Invalid(QStringLiteral("option inconnue : %1").arg(argument), true);
            }
            files.append(argument);
            continue;
        }
        const QStringList names = Values(*option);
        // Counts the arguments left after this one: ["--render"] has none left while it needs one,
        // so it is refused. Values are taken literally, so in "--render --fit" the output file is
        // "--fit".
        if (names.size() > arguments.size() - 1 - i) {
            return Invalid(QStringLiteral("l'option %1 demande %2")
                               .arg(argument, QString::fromUtf8(option->values)),
                           true);
        }
        const QStringList values = arguments.mid(i + 1, names.size());
        // Skips the values just taken, so the loop resumes after them.
        i += names.size();
        // Qualifiers may come before or after their command, and a repeated one stores again, the
        // last one winning. A second command option is refused, naming both as they were typed.
        if (option->qualifier) {
            qualifiers.push_back(option);
        } else if (command != nullptr) {
            return Invalid(QStringLiteral("%1 et %2 ne s'emploient pas ensemble")
                               .arg(commandSpelling, argument),
                           true);
        } else {
            command = option;
            commandSpelling = argument;
        }
        // Values are checked as each option is met, qualifiers included, and a bad value is
        // reported without the usage text.
        const QString invalid = option->store(info, values);
        if (!invalid.isEmpty()) {
            return Invalid(invalid, false);
        }
    }
    // Set after the walk, so option order does not matter; the suffix is compared in either case,
    // so "out.EXR" is OpenEXR.
    info.openExr =
        command != nullptr && command->command == Shell::Render &&
        QFileInfo(info.outputFile).suffix().compare(QLatin1String("exr"), Qt::CaseInsensitive) == 0;
    if (const QString misplaced = MisplacedQualifier(info, command, qualifiers);
        !misplaced.isEmpty()) {
        return Invalid(misplaced, true);
    }
    if (const QString misfit = MisfitDepth(info); !misfit.isEmpty()) {
        return Invalid(misfit, false);
    }
    // Defaults are filled only after the checks, so --quality and --depth count as given only when
    // typed; the default depth is 16 for OpenEXR and 8 for PNG.
    if (info.density && info.quality == 0) {
        info.quality = DEFAULT_RENDER_QUALITY;
    }
    if (info.density && info.depth == 0) {
        info.depth = info.openExr ? 16 : 8;
    }
    // Without a command one file is allowed; /p and /pt take none, since their file is a value;
    // --render takes one. "vandrel a.ifs b.ifs" gives "argument en trop : b.ifs".
    const int filesTaken = command == nullptr ? FILES_WITHOUT_OPTION : command->files;
    if (files.size() > filesTaken) {
        return Invalid(QStringLiteral("argument en trop : %1").arg(files.at(filesTaken)), true);
    }
    if (command == nullptr) {
        info.shellCommand = files.isEmpty() ? Shell::FileNew : Shell::FileOpen;
    } else {
        info.shellCommand = command->command;
    }
    // A non-empty list here is the one FICHIER of an open or of --render; /p and /pt already
    // stored their file as a value.
    if (!files.isEmpty()) {
        info.fileName = files.first();
    }
    return info;
}

QString CommandLineUsage() {
    // The first form and the first line describe the program without an option.
    QStringList forms{QStringLiteral("[FICHIER]")};
    QStringList lines{QStringLiteral("FICHIER"), QStringLiteral("ouvre FICHIER comme document")};
    // Every option gets a spelling line with its help; only a command option gets a usage form,
    // which lists its qualifiers in table order and ends with [FICHIER] when it takes a file.
    for (const Option& option : OPTIONS) {
        QString spelled = Names(option).join(QStringLiteral(", "));
        // An empty `values` string means the option takes none.
        if (*option.values != '\0') {
            spelled += QLatin1Char(' ') + QString::fromUtf8(option.values);
        }
        lines << spelled << QString::fromUtf8(option.help);
        if (option.qualifier) {
            continue;
        }
        QString form = Names(option).constFirst();
        if (*option.values != '\0') {
            form += QLatin1Char(' ') + QString::fromUtf8(option.values);
        }
        for (const Option& qualifier : OPTIONS) {
            if (qualifier.qualifier && qualifier.command == option.command) {
                QString spelledQualifier = Names(qualifier).constFirst();
                if (*qualifier.values != '\0') {
                    spelledQualifier += QLatin1Char(' ') + QString::fromUtf8(qualifier.values);
                }
                form += QStringLiteral(" [%1]").arg(spelledQualifier);
            }
        }
        if (option.files > 0) {
            form += QStringLiteral(" [FICHIER]");
        }
        forms << form;
    }
    QString usage;
    for (qsizetype i = 0; i < forms.size(); ++i) {
        // "usage : " and the eight spaces have the same width, so the later forms line up under
        // the first.
        usage += (i == 0 ? QStringLiteral("usage : ") : QStringLiteral("        ")) +
                 QStringLiteral("vandrel ") + forms.at(i) + QLatin1Char('\n');
    }
    usage += QLatin1Char('\n');
    int width = 0;
    // `lines` alternates spelling and help, hence the step of two; each spelling is padded to the
    // longest spelling plus two spaces.
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        width = std::max(width, static_cast<int>(lines.at(i).size()));
    }
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        usage += QStringLiteral("  ") + lines.at(i).leftJustified(width + 2) + lines.at(i + 1) +
                 QLatin1Char('\n');
    }
    return usage;
}
