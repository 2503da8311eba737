#pragma once
// BVInvoiceCard: the printable face of one computed invoice, as a view, an image 760 points wide at
// twice the resolution, and a one-page PDF of that image. Class-level operations only; every call
// builds new views. Main thread only.
//
// The card draws in the fixed print palette (BVBillPalette.h), so it looks the same in the light
// and the dark style, on screen and on paper.

#include "Appearance.h"
#include "Json.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QVBoxLayout;
class QWidget;

class BVInvoiceCard {
  public:
    // The width of the exported image and PDF page, in points.
    static constexpr int exportWidth = 760;

    // The whole card for a computed invoice, laid out by its layouts, its width fixed to width.
    // A host that wants the card to follow its own width lifts that fixed width
    // (setMinimumWidth(0), setMaximumWidth(QWIDGETSIZE_MAX)) and lays the card out itself.
    static QWidget* cardForInvoice(const Json& invoice, int width);
    // A white host of that width holding the laid-out card, sized to the card's fitted height;
    // *size (when given) receives (width, fitted height).
    static std::unique_ptr<QWidget> renderedCardForInvoice(const Json& invoice, int width,
                                                           QSize* size = nullptr);
    // The card as an image exportWidth points wide at device pixel ratio 2, on white; a null image
    // when none could be made.
    static QImage renderedImageForInvoice(const Json& invoice);
    // The image of a host renderedCardForInvoice made, size its (width, fitted height), drawn as
    // renderedImageForInvoice draws it: so a caller that holds the laid-out card lays it out once.
    static QImage imageOfRenderedCard(QWidget& host, const QSize& size);
    // A one-page PDF of that image (see BVOnePagePdf), or nullopt when there is no image.
    static std::optional<std::string> pdfDataForInvoice(const Json& invoice);
    // Tests stand in for a card that cannot be drawn, as when its image is too large to allocate:
    // while set, renderedImageForInvoice gives a null image.
    static void setRenderFailsForTesting(bool fails);

    // ---- Row builders: each adds views to a vertical stack ----

    // A hairline 0.75 high in BVBillHair.
    static QWidget* separator();
    // Label on the left at its natural width, value on the right taking the rest, top-aligned.
    // An invalid colour means BVBillInk.
    static void addRowToStack(QVBoxLayout* stack, const QString& label, const QString& value, bool bold,
                              const DynamicColor& valueColor = {}, const DynamicColor& labelColor = {});
    // The upper-cased title and "Cộng: <money>"; when excluded, the red line below it.
    static void addSectionTitle(const QString& title, double subtotal, bool excluded, QVBoxLayout* stack);
    // A cost line: name and money amount, then the detail and the mark when they are not empty.
    // An invalid mark colour means BVBillInk.
    static void addItemToStack(QVBoxLayout* stack, const QString& name, const QString& detail, double amount,
                               const QString& mark, const DynamicColor& markColor = {});
    static void addItemToStack(QVBoxLayout* stack, const QString& name, const QString& detail, double amount);
    // The weight of a Jumbo line: "10 tấn 684 kg", "10 tấn 0 kg", "684 kg".
    static QString weightTextForKg(double kg);
};
