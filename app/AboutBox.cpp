#include "app/AboutBox.h"

#include <QLabel>
#include <QPushButton>

#include "ui/Centring.h"
#include "ui/ClickLabel.h"
#include "ui/Look.h"
#include "ui/Platform.h"
#include "ui/VersionText.h"

namespace quindo {

namespace {

// Each coordinate goes through Px before it is used, so callers pass the same layout units that
// the window size uses.
QLabel* MakeWhiteLabel(QWidget* parent, const QString& text, int left, int top, int width, int height)
{
    auto* label = new QLabel(text, parent);
    SetTextColour(*label, kWhite);
    label->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return label;
}

// Keeps the label's position and height and sets its width to what its current text and font need.
// Call it after setting both, because sizeHint follows each of them.
void FitToText(QLabel& label)
{
    label.resize(label.sizeHint().width(), label.height());
}

}  // namespace

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("Información FTP Quindo"));
    setWindowIcon(QIcon(QStringLiteral(":/images/icon.svg")));
    setFixedSize(Px(5640), Px(3375));
    PaintDarkRed(*this);

    Image1 = new ClickLabel(this);
    Image1->setGeometry(Px(180), Px(180), Px(480), Px(480));
    Image1->SetPicture(QStringLiteral(":/images/icon.svg"));
    Label1 = MakeWhiteLabel(this, QStringLiteral("FTP Quindo "), 840, 120, 1455, 360);
    Label1->setFont(SansFont(13.5, true));
    // Comes after setFont, so the width fits the bold 13.5-point text and not the default font.
    FitToText(*Label1);
    // The text is empty on purpose, and the width of 105 holds only until the first showing.
    // Activate sets the text and refits the width then.
    Version = MakeWhiteLabel(this, QString(), 2400, 120, 105, 360);
    Version->setFont(SansFont(13.5, true));
    Label6 = MakeWhiteLabel(this, QStringLiteral("Cliente FTP para Windows 32 bits"), 840, 480, 2535, 255);
    btnWeb = new QPushButton(QStringLiteral("WEB de Ftp Quindo"), this);
    btnWeb->setGeometry(Px(120), Px(2040), Px(2655), Px(375));
    // With auto-default off, focusing the web button does not make it the default, so Return still
    // goes to Ok.
    btnWeb->setAutoDefault(false);
    Label3 = MakeWhiteLabel(this, QStringLiteral("© 1997 Ftp Quindo"), 120, 2760, 3255, 255);
    Label4 = MakeWhiteLabel(this, kWebAddress, 120, 3000, 3015, 255);
    Label4->setFont(MonoFont(9));
    OK = new QPushButton(QStringLiteral("&Ok"), this);
    OK->setGeometry(Px(3360), Px(2760), Px(2175), Px(495));
    OK->setDefault(true);

    CentreAtFirstShowing(*this, CentringRule::ByHalves);

    // The lambda captures nothing. It reads the same kWebAddress that Label4 shows.
    connect(btnWeb, &QPushButton::clicked, this, [] { platform().OpenUrl(kWebAddress); });
    connect(OK, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutBox::showEvent(QShowEvent* event)
{
    // The base handler runs first, and the version is filled in on every showing rather than once
    // at construction.
    QDialog::showEvent(event);
    Activate();
}

void AboutBox::Activate()
{
    Version->setText(VersionText());
    FitToText(*Version);
}

}  // namespace quindo
