/*
 * Supplies the tips of the day from an editable text file, with two built-in lists behind it.
 * loadTips() first asks whether the path may be written at all, creates the file if it is missing,
 * then reads a bounded number of bytes, decodes them and splits them into lines. Each limit that
 * takes effect adds a sentence to the notice instead of failing the load. Tips keep their "|"
 * marks throughout; tipDisplayText() turns them into line breaks only for showing.
 */
#include "shell/TipsFile.h"

#include "common/PathHelpers.h"
#include "common/ProgramFolder.h"
#include "common/SafeFile.h"
#include "common/TextFile.h"

#include <QRegularExpression>

namespace lw {

namespace {

// The raw strings need the "tip" delimiter: one text holds "View Email(*.eml)" in quotes, and its
// )" would end a plain raw string early. A tip must stay on one line, because the file holds one
// tip per line; breaks inside it are written as "|".
const char* const kEnglishTips[] = {
    R"tip(You can to updating your database during sending. || Check this case in Set-up option.)tip",
    R"tip(When creating a new mail, you can choose if its format will be raw text or html.)tip",
    R"tip(You can delete all the HTML know Tags with a mouse click.||In the edit menu select "Delete all tags".)tip",
    R"tip(You can merge the informations that the database contains with the subject, the mail body and also the attachments.||Right click on database fields list  and select the type of merging.)tip",
    R"tip(As the mergings of the database with the text, you can generate dynamic attachement.||Right click on attachment and select "Dynamic attachment".)tip",
    R"tip(You can visualise you mail in your Default Mail client.||Click on "View Email(*.eml)" in the menu View.)tip",
    R"tip(It is possible to delete old temp files that have been generate by Letterwind.||Click on "Delete temporary files" in the menu Tools.)tip",
    R"tip(You can modify the apperance of you Html Links (Color, form) with the link editor.||Click on "Link presentation" in the menu Presentation/Styles.)tip",
    R"tip(It is possible to add html table with the table editor.||Click on "Insert table" in the menu Presentation/Styles.)tip",
    R"tip(You database source  for mail sending can be filtered.||Click on the button "Filter the data source" in the Mail Editor.)tip",
    R"tip(You can view the number of non-empty records that contains your database.||Click on "Test data source" in the mail editor.)tip",
    R"tip(Letterwind saves your mail header informations, as well as the those concerning the Data Source and filters in the generated file.||Check case "Save header informations in the HTML file" in the option window.)tip",
    R"tip(While editing an HTML Table, you can set up properties and different colors for each cells.)tip",
    R"tip(You can export and import your tables presentation.||Click on "Library" in the menu File or click on the icon matching your choice.)tip",
    R"tip(It is possible to program an automatic mail sending.||Click on "Automatic sending" in the mail editor, then select the date and hour of the sending.)tip",
    R"tip(It is possible in HTML language to add comments (non visible text).||Place your comments between "<!--" and "-->"||Exemple : <!--This is a comment-->)tip",
    R"tip(You can add your own HTML tag to the Tags library.||Click "Tags library" in the tools menu, or on the button "Tags library" in the mails editor.)tip",
    R"tip(At any time, you can visualise the state of the connection with the SMTP server.||Double-click on the icon on the bottom right in the status bar.)tip",
    R"tip(You can set the Letterwind application in Hidden Task mode. ||Click on "Hidden task" in the menu File.||In order to bring back the application, double-click on the icon Letterwind near the Windows clock.)tip",
    R"tip(It is possible to submit a received confirmation message with the mails.||Check case "Read receipt" in the mail editor.)tip",
    R"tip(You can set a priority level to your mails.||Select the priority level in the priority list in the mails editor.)tip",
};

// Same order as the English list, so an index means the same tip in both. The assertion below
// compares only the counts, so a tip added or moved in one list has to be added or moved at the
// same place in the other.
const char* const kFrenchTips[] = {
    R"tip(Vous pouvez mettre à jour votre base de données pendant l'envoi. || Cochez cette case dans les options.)tip",
    R"tip(En créant un nouvel e-mail, vous pouvez choisir s'il sera au format texte brut ou HTML.)tip",
    R"tip(Vous pouvez supprimer toutes les balises HTML connues d'un clic de souris.||Dans le menu Édition, choisissez "Supprimer toutes les balises".)tip",
    R"tip(Vous pouvez fusionner les informations de la base de données avec le sujet, le corps de l'e-mail et aussi les pièces jointes.||Cliquez avec le bouton droit sur la liste des champs de la base et choisissez le type de fusion.)tip",
    R"tip(Comme pour la fusion de la base de données avec le texte, vous pouvez générer des pièces jointes dynamiques.||Cliquez avec le bouton droit sur une pièce jointe et choisissez "Pièce jointe dynamique".)tip",
    R"tip(Vous pouvez afficher votre e-mail dans votre client de messagerie par défaut.||Cliquez sur "Afficher l'e-mail (*.eml)" dans le menu Affichage.)tip",
    R"tip(Vous pouvez supprimer les anciens fichiers temporaires créés par Letterwind.||Cliquez sur "Supprimer les fichiers temporaires" dans le menu Outils.)tip",
    R"tip(Vous pouvez modifier l'apparence de vos liens HTML (couleur, forme) avec l'éditeur de liens.||Cliquez sur "Présentation des liens" dans le menu Présentation/Styles.)tip",
    R"tip(Vous pouvez ajouter un tableau HTML avec l'éditeur de tableaux.||Cliquez sur "Insérer le tableau" dans le menu Présentation/Styles.)tip",
    R"tip(La source de données de vos envois peut être filtrée.||Cliquez sur le bouton "Filtrer la source de données" dans l'éditeur d'e-mails.)tip",
    R"tip(Vous pouvez afficher le nombre d'enregistrements non vides de votre base de données.||Cliquez sur "Tester la source de données" dans l'éditeur d'e-mails.)tip",
    R"tip(Letterwind enregistre les informations d'en-tête de votre e-mail, ainsi que celles de la source de données et des filtres, dans le fichier produit.||Cochez la case "Enregistrer les informations d'en-tête dans le fichier HTML" dans la fenêtre des options.)tip",
    R"tip(En éditant un tableau HTML, vous pouvez régler les propriétés et une couleur différente pour chaque cellule.)tip",
    R"tip(Vous pouvez exporter et importer vos présentations de tableaux.||Cliquez sur "Bibliothèque" dans le menu Fichier ou sur l'icône correspondant à votre choix.)tip",
    R"tip(Vous pouvez programmer un envoi automatique.||Cliquez sur "Envoi automatique" dans l'éditeur d'e-mails, puis choisissez la date et l'heure de l'envoi.)tip",
    R"tip(Le langage HTML permet d'ajouter des commentaires (texte non visible).||Placez vos commentaires entre "<!--" et "-->"||Exemple : <!--Ceci est un commentaire-->)tip",
    R"tip(Vous pouvez ajouter vos propres balises HTML à la bibliothèque de balises.||Cliquez sur "Bibliothèque de balises" dans le menu Outils, ou sur le bouton "Bibliothèque de balises" de l'éditeur d'e-mails.)tip",
    R"tip(Vous pouvez à tout moment voir l'état de la connexion au serveur SMTP.||Double-cliquez sur l'icône en bas à droite de la barre d'état.)tip",
    R"tip(Vous pouvez passer Letterwind en mode tâche cachée. ||Cliquez sur "Tâche cachée" dans le menu Fichier.||Pour faire revenir l'application, double-cliquez sur l'icône Letterwind près de l'horloge de Windows.)tip",
    R"tip(Vous pouvez demander un accusé de lecture avec vos e-mails.||Cochez la case "Accusé de lecture" dans l'éditeur d'e-mails.)tip",
    R"tip(Vous pouvez donner un niveau de priorité à vos e-mails.||Choisissez le niveau de priorité dans la liste des priorités de l'éditeur d'e-mails.)tip",
};

static_assert(std::size(kEnglishTips) == std::size(kFrenchTips));

// Bytes cut at a limit may end inside a UTF-8 character; its first bytes alone would make the
// whole text read as Windows-1252. They go.
QByteArray withoutSplitCharacter(QByteArray bytes)
{
    // Steps back over continuation bytes (10xxxxxx) to the last byte that can start a character.
    // It moves at most three places, as a UTF-8 character has at most four bytes. For 41 E2 82 it
    // starts at index 2 and stops at index 1, on E2.
    qsizetype lead = bytes.size() - 1;
    while (lead >= 0 && bytes.size() - lead < 4 && (uchar(bytes.at(lead)) & 0xC0) == 0x80)
        --lead;
    // Reached when the array is empty or holds at most three bytes, all of them continuation
    // bytes: there is no start byte to measure from.
    if (lead < 0)
        return bytes;
    const uchar first = uchar(bytes.at(lead));
    // The high bits of the start byte tell how long the character should be: E2 means 3 bytes, C3
    // means 2, and plain ASCII 1.
    const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    // In 41 E2 82 only 2 of the 3 bytes are there, so the text is cut back to 41. A complete
    // ending such as C3 A9 has both its bytes and stays.
    if (bytes.size() - lead < length)
        bytes.truncate(lead);
    return bytes;
}

} // namespace

QString tipFilePath()
{
    return programFile(QStringLiteral("TipOfDay.txt"));
}

QStringList builtInTips(int language)
{
    // Stays empty for a language other than 0 and 1, which writeTipFile() takes as its sign to
    // write nothing.
    QStringList tips;
    if (language == 1) {
        for (const char* tip : kEnglishTips)
            tips << QString::fromUtf8(tip);
    } else if (language == 0) {
        for (const char* tip : kFrenchTips)
            tips << QString::fromUtf8(tip);
    }
    return tips;
}

bool writeTipFile(const QString& path, int language, QString* error)
{
    const QStringList tips = builtInTips(language);
    // Checked before the file is touched, so an unknown language cannot replace a user's tips with
    // an empty file.
    if (tips.isEmpty()) {
        if (error)
            *error = QStringLiteral("No tips in language %1").arg(language);
        return false;
    }
    // The last tip gets a line end too. loadTips() drops the empty piece behind it, so the 21 tips
    // written come back as 21.
    return writeTextFile(path, tips.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), error);
}

QStringList loadTips(const QString& path, int language, QString* notice)
{
    QStringList notes;
    // The returns below go through here, so the notice is set on each path. It is overwritten even
    // when there are no notes, which clears any text the caller's string held before.
    const auto finish = [&](QStringList tips) {
        if (notice)
            *notice = notes.join(QLatin1Char(' '));
        return tips;
    };
    // Must come before the existence check, since that step may write to the path. On a refusal
    // the built-in tips are returned and the path is neither written nor read.
    if (const QString refusal = ownFileWriteRefusal(path); !refusal.isEmpty()) {
        notes << refusal;
        return finish(builtInTips(language));
    }
    // The result is not looked at: the read below runs either way, and it is the read that decides
    // whether there are tips and which error is reported.
    if (!isFileExist(path))
        writeTipFile(path, language);
    bool cut = false;
    QString error;
    const auto read = readRegularFile(path, kTipsFileReadLimit, &cut, &error);
    // The built-in tips do not stand in here. The caller gets an empty list with the reason in the
    // notice, and a TipCycle over that list shows an empty text.
    if (!read) {
        notes << error;
        return finish({});
    }
    QByteArray bytes = *read;
    // A file over the limit is still used for the part that was read, so its last tip may be
    // incomplete.
    if (cut) {
        notes << QStringLiteral("\"%1\" is larger than a tips file: only its first %2 KB were read.")
                     .arg(path)
                     .arg(kTipsFileReadLimit / 1024);
        // Only cut bytes are trimmed; a file read to its end goes to the decoder as it stands.
        bytes = withoutSplitCharacter(bytes);
    }
    // CR LF has to come first among the alternatives. With a lone CR tried before it, each Windows
    // line end would count as two breaks and put an empty tip between every two tips.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    // Empty pieces are kept, so a blank line between two tips is an empty tip of its own. An empty
    // file splits into one empty piece, which is removed below, leaving no tips.
    QStringList lines = decodeTextFileBytes(bytes).split(lineEnd);
    // The break that ends the last line starts no tip of its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The byte limit alone does not ensure this: 256 KB of bare line feeds would make 262144
    // lines. Index 32766, the last one left, still fits the 16-bit tip position.
    if (lines.size() > kTipCountLimit) {
        lines.resize(kTipCountLimit);
        notes << QStringLiteral("Only the first %1 tips were read.").arg(kTipCountLimit);
    }
    bool shortened = false;
    for (QString& line : lines) {
        // Applied to the stored form, where a "|" counts as one character although it is shown as
        // a two-character line break.
        if (line.size() > kTipLengthLimit) {
            line.truncate(kTipLengthLimit);
            shortened = true;
        }
    }
    // One note covers all shortened tips, so a file full of long lines does not fill the notice.
    if (shortened)
        notes << QStringLiteral("Tips longer than %1 characters are cut short.").arg(kTipLengthLimit);
    return finish(lines);
}

QString tipDisplayText(const QString& tip)
{
    // Works on a copy because replace() changes the string in place. "A||B" becomes A, an empty
    // line, then B, which is how the built-in tips set their second sentence apart.
    return QString(tip).replace(QLatin1Char('|'), QStringLiteral("\r\n"));
}

} // namespace lw
