// The physics formulae against reference values worked out by hand with the constants of
// 196Pb configuration a (A = 196, Z = 82, a = 24.5 per MeV, pi = 3.1415927).
#include <gtest/gtest.h>

#include <cmath>

#include "scan_support.h"

namespace {

using emwidth_test::Capture;

class Physics : public testing::Test {
 protected:
  const emwidth::Physics pb196a{emwidth::kEmwidthPb196a};
};

// The level-density parameters a = A/den and a_SD = A/den_SD of each program's record.
TEST_F(Physics, LevelDensityParametersOfEveryRecord) {
  struct Expected {
    const emwidth::EmWidthConfig* record;
    double a, a_SD;  // 1/MeV, worked out by hand from the constants of the program
  };
  for (const Expected& e : {Expected{&emwidth::kEmwidthPb196a, 24.5, 15.0769},
                            Expected{&emwidth::kEmwidthPb196dSd24, 24.5, 15.0769},
                            Expected{&emwidth::kEmwidthPb196dDen10, 19.3103, 15.0769},
                            Expected{&emwidth::kEmwidthTb151c, 16.7778, 6.6814}}) {
    const emwidth::Physics p(*e.record);
    EXPECT_NEAR(p.a_nd(), e.a, 1e-4) << e.record->help.name;
    EXPECT_NEAR(p.a_sd(), e.a_SD, 1e-4) << e.record->help.name;
  }
}

TEST_F(Physics, QuadrupoleReferenceValues) {
  EXPECT_NEAR(pb196a.quadrupole(0.45, 0.0, 1, nullptr), 1019.978, 1e-3);
  // gamma = 60 is not exactly zero: with pi = 3.1415927 the angle overshoots pi/2, so
  // cos = -2.3205e-08; a full-precision pi would give about 1e-13 of this.
  EXPECT_NEAR(pb196a.quadrupole(0.2, 60.0, 1, nullptr), -1.2147e-05, 1e-9);
  EXPECT_EQ(pb196a.quadrupole(0.0, 17.0, 1, nullptr), 0.0);
}

TEST_F(Physics, QuadrupoleWritesItsBlockOnlyWithACheckFile) {
  Capture check;
  pb196a.quadrupole(0.45, 0.0, 3, check.stream());
  // R = 1.26 * 196^0.333 = 7.306204 fm; Z * 4/(5 sqrt 2) * R^2 = 2476.124489.
  EXPECT_EQ(check.text(),
            "\n minimo numero: 3 \n"
            "gamma: 0.000000  angle: 0.523599 coseno:0.866025 \n"
            "R: 7.306204 factor:2476.124489 eps: 0.450000 beta: 0.475650 cos:0.866025 \n"
            "quadrupole 1019.977534 \n"
            "-------------\n");
}

TEST_F(Physics, LevelDensityPrintsOneLineAlsoAtZero) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(pb196a.level_density(0.0, 24.5), 1.0);
  EXPECT_NEAR(pb196a.level_density(1.0, 24.5), 330.6269, 1e-4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "en 0.000000  a 24.500000  lev  1.000000 \n"
            "en 1.000000  a 24.500000  lev  330.626916 \n");
}

TEST_F(Physics, WidthsAndSdGammaEnergy) {
  EXPECT_NEAR(pb196a.energy_spin(30), 0.56955273, 1e-12);
  EXPECT_NEAR(emwidth::Physics::E_2(0.56955273, 1019.978) / 1.87056e-09, 1.0, 1e-5);
  EXPECT_EQ(emwidth::Physics::E_2(0.0, 1019.978), 0.0);
  for (double Q : {-500.0, 0.0, 1019.978}) EXPECT_EQ(emwidth::Physics::E_2(-0.001, Q), 0.0) << Q;
  EXPECT_NEAR(pb196a.E_1(1.0) / 6.29425e-11, 1.0, 1e-5);
}

// E_1 takes its temperature from the program's ND parameter a, not from an argument:
// emwidth_pb196d_den10 differs from emwidth_pb196a only in den (10.15 against 8).
TEST_F(Physics, E1UsesTheNdParameterOfTheProgram) {
  const emwidth::Physics den10(emwidth::kEmwidthPb196dDen10);
  EXPECT_NEAR(den10.E_1(1.0) / pb196a.E_1(1.0), std::pow(24.5 / (196 / 10.15), 2.5), 1e-12);
}

// The SD gamma-ray line of 151Tb: (23.597 * 30.5 - 58.86) / 1000 = 0.6608485 MeV.
TEST_F(Physics, SdGammaEnergyOfTheTb151Record) {
  EXPECT_NEAR(emwidth::Physics(emwidth::kEmwidthTb151c).energy_spin(30.5), 0.6608485, 1e-12);
}

}  // namespace
