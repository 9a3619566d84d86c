#include "modbus/typed_number.h"

#include <QTest>

using namespace modbus;

class tst_typed_number : public QObject
{
    Q_OBJECT

private slots:
    void numeric_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "42" << true << 42.0;
        QTest::newRow("blanks around") << "  7 " << true << 7.0;
        QTest::newRow("sign") << "-3" << true << -3.0;
        QTest::newRow("plus sign") << "+3" << true << 3.0;
        QTest::newRow("fraction") << "3.5" << true << 3.5;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("trailing point") << "5." << true << 5.0;
        QTest::newRow("exponent") << "1e3" << true << 1000.0;
        QTest::newRow("negative exponent") << "25E-1" << true << 2.5;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blank") << "   " << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("number then letters") << "12a" << false << 0.0;
        QTest::newRow("comma decimal") << "1,5" << false << 0.0;
        QTest::newRow("lone point") << "." << false << 0.0;
        QTest::newRow("lone sign") << "-" << false << 0.0;
        QTest::newRow("inner blank") << "1 2" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("too large for a double") << "1e400" << false << 0.0;
        QTest::newRow("full-width digits") << QString::fromUtf8("１２") << false << 0.0;
    }
    void numeric()
    {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QFETCH(double, value);
        QCOMPARE(isNumeric(text), numeric);
        if (numeric)
            QCOMPARE(*numericValue(text), value);
    }

    void rounding_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("down");
        QTest::addColumn<double>("halfEven");
        QTest::newRow("2.5") << 2.5 << 2.0 << 2.0;
        QTest::newRow("3.5") << 3.5 << 3.0 << 4.0;
        QTest::newRow("-0.5") << -0.5 << -1.0 << 0.0;
        QTest::newRow("-1.5") << -1.5 << -2.0 << -2.0;
        QTest::newRow("7.9") << 7.9 << 7.0 << 8.0;
        QTest::newRow("0.5") << 0.5 << 0.0 << 0.0;
    }
    void rounding()
    {
        QFETCH(double, v);
        QFETCH(double, down);
        QFETCH(double, halfEven);
        QCOMPARE(roundDown(v), down);
        QCOMPARE(roundHalfEven(v), halfEven);
    }

    void frameBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("down");     // -1: no byte
        QTest::addColumn<int>("halfEven"); // -1: no byte
        QTest::newRow("0") << "0" << 0 << 0;
        QTest::newRow("255") << "255" << 255 << 255;
        QTest::newRow("255.6") << "255.6" << 255 << -1;
        QTest::newRow("256") << "256" << -1 << -1;
        QTest::newRow("-1") << "-1" << -1 << -1;
        QTest::newRow("-0.5") << "-0.5" << -1 << 0;
        QTest::newRow("2.5") << "2.5" << 2 << 2;
        QTest::newRow("3.5") << "3.5" << 3 << 4;
        QTest::newRow("letters") << "x" << -1 << -1;
    }
    void frameBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, down);
        QFETCH(int, halfEven);
        const auto d = byteRoundedDown(text);
        const auto h = byteRoundedHalfEven(text);
        QCOMPARE(d ? int(*d) : -1, down);
        QCOMPARE(h ? int(*h) : -1, halfEven);
    }

    // The parameter write reads the text straight into single precision.
    void singlePrecision()
    {
        QCOMPARE(*singleValue(QStringLiteral("0.1")), 0.1f);
        QCOMPARE(*singleValue(QStringLiteral("5.0001")), 5.0001f);
        QVERIFY(!singleValue(QStringLiteral("1e39"))); // beyond float
        QCOMPARE(roundHalfEven(2.5f), 2.0f);
    }
};

QTEST_APPLESS_MAIN(tst_typed_number)
#include "tst_typed_number.moc"
