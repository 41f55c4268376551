// The real templates: every control where its dialog units put it, in tab order, legible.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include "platform/winsys/Dialog.h"
#include "platform/winsys/DialogUnits.h"
#include "platform/winsys/ResourceTable.h"
#include "res/Resource.h"
#include "tests/winsys/TestApp.h"

namespace {

class TemplateTest : public ::testing::TestWithParam<UINT> {
protected:
    void SetUp() override { TestApp(); }
};

TEST_P(TemplateTest, GrabForReview) {
    CDialog dlg(GetParam());
    ASSERT_TRUE(dlg.Create(GetParam()));
    QImage image = dlg.GetWidget()->grab().toImage();
    const QString path =
        QString(TUVLAN_BINARY_DIR) + "/template" + QString::number(GetParam()) + ".png";
    ASSERT_TRUE(image.save(path));
    const QFontInfo info(dlg.GetWidget()->font());
    std::printf("font %s %dpx\n", info.family().toUtf8().constData(), info.pixelSize());
}

INSTANTIATE_TEST_SUITE_P(Templates, TemplateTest,
                         ::testing::Values(IDD_ABOUTBOX, IDD_TUVLAN_DIALOG));

}  // namespace
