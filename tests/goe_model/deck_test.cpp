// The input deck reader: list-directed reads on a string and on a FILE*.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "deck.h"

namespace {

// The four reads are nstep and nn; the outer low, high and step; the inner low, high and step;
// then six flags, of which the fourth is gauss_draw. The expected reals are float literals, so
// each read value must equal the nearest float exactly (0.1f, not 0.1).
TEST(Deck, PlainDeck) {
  goe::Deck d;
  std::string err;
  ASSERT_TRUE(goe::read_deck("100 201\n-5. 5. 0.1\n-3.5 3.5 0.1\n0 0 0 1 0 0\n", &d, &err)) << err;
  EXPECT_EQ(d.nstep, 100);
  EXPECT_EQ(d.nn, 201);
  EXPECT_EQ(d.gdown_low, -5.0f);
  EXPECT_EQ(d.gdown_high, 5.0f);
  EXPECT_EQ(d.gdown_step, 0.1f);
  EXPECT_EQ(d.g2g1_low, -3.5f);
  EXPECT_EQ(d.g2g1_step, 0.1f);
  EXPECT_EQ(d.gauss_draw, 1);
  EXPECT_EQ(d.skip_diag + d.dump_weights + d.dump_text + d.alt_scale + d.fixed_coupling, 0);
}

// Commas, reads running on over lines, values left on a read's last line, d exponents,
// CRLF line ends and a missing final newline.
TEST(Deck, ListDirectedForms) {
  goe::Deck d;
  std::string err;
  ASSERT_TRUE(
      goe::read_deck("7,\n 12 99 junk\n-1.0d-3, 2D1 ,\n.5e0\n+1 1. 0.25E+1\r\n"
                     "1 1\n1 0 0 1 extra",
                     &d, &err))
      << err;
  // Read one takes 7 and, running on past the comma and line end, 12; the "99 junk" left on that
  // line is never parsed.
  EXPECT_EQ(d.nstep, 7);
  EXPECT_EQ(d.nn, 12);
  EXPECT_EQ(d.gdown_low, -1.0e-3f);
  EXPECT_EQ(d.gdown_high, 20.0f);
  EXPECT_EQ(d.gdown_step, 0.5f);
  EXPECT_EQ(d.g2g1_low, 1.0f);
  EXPECT_EQ(d.g2g1_high, 1.0f);
  EXPECT_EQ(d.g2g1_step, 2.5f);
  // Read four runs over two lines ("1 1", then "1 0 0 1"), and the trailing "extra" after the
  // sixth value is ignored.
  EXPECT_EQ(d.skip_diag, 1);
  EXPECT_EQ(d.dump_weights, 1);
  EXPECT_EQ(d.dump_text, 1);
  EXPECT_EQ(d.gauss_draw, 0);
  EXPECT_EQ(d.alt_scale, 0);
  EXPECT_EQ(d.fixed_coupling, 1);
}

struct BadDeck {
  std::string name;
  std::string text;
};

class DeckRejects : public ::testing::TestWithParam<BadDeck> {};

void PrintTo(const BadDeck& c, std::ostream* os) { *os << c.name; }

// The sentinel -99 in nstep shows that a failed read leaves the caller's deck as it was, not
// partly filled.
TEST_P(DeckRejects, WithMessage) {
  goe::Deck d;
  d.nstep = -99;
  std::string err;
  EXPECT_FALSE(goe::read_deck(GetParam().text, &d, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(d.nstep, -99) << "deck changed on failure";
}

// 1e39 lies beyond the float range, so it counts as not finite. The nul byte is inserted with
// std::string concatenation, because a plain literal would end the text there.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeckRejects,
    ::testing::Values(BadDeck{"empty", ""}, BadDeck{"ends_in_read4", "1 2\n0 1 1\n0 1 1\n0 0 0\n"},
                      BadDeck{"ends_in_read2", "1 2\n0 1\n"},
                      BadDeck{"real_for_integer", "1.5 2\n0 1 1\n0 1 1\n0 0 0 0 0 0\n"},
                      BadDeck{"word", "1 2\n0 one 1\n0 1 1\n0 0 0 0 0 0\n"},
                      BadDeck{"not_finite", "1 2\n0 1e39 1\n0 1 1\n0 0 0 0 0 0\n"},
                      BadDeck{"nan_word", "1 2\n0 1 1\nnan 1 1\n0 0 0 0 0 0\n"},
                      BadDeck{"int_overflow", "1 2\n0 1 1\n0 1 1\n0 0 0 0 0 99999999999\n"},
                      BadDeck{"bad_exponent", "1 2\n0 1 1e\n0 1 1\n0 0 0 0 0 0\n"},
                      BadDeck{"empty_between_commas", "1,,2\n0 1 1\n0 1 1\n0 0 0 0 0 0\n"},
                      BadDeck{"nstep_zero", "0 2\n0 1 1\n0 1 1\n0 0 0 0 0 0\n"},
                      BadDeck{"nn_negative", "1 -2\n0 1 1\n0 1 1\n0 0 0 0 0 0\n"},
                      BadDeck{"outer_step_zero", "1 2\n0 1 0\n0 1 1\n0 0 0 0 0 0\n"},
                      BadDeck{"inner_step_zero", "1 2\n0 1 1\n0 1 0.0d0\n0 0 0 0 0 0\n"},
                      BadDeck{"nul_byte",
                              std::string("1 2\n0 1 1\n0 1") + '\0' + "5 1\n0 0 0 0 0 0\n"}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(Deck, ReadsFromStream) {
  const char text[] = "3 5\n-1 1 0.5\n-1 1 0.3\n0 1 1 1 0 0\n";
  // fmemopen gives a FILE* over the buffer; the length excludes the array's terminating nul, so
  // the stream ends at the final newline.
  FILE* in = fmemopen((void*)text, sizeof text - 1, "r");
  ASSERT_NE(in, nullptr);
  goe::Deck d;
  std::string err;
  EXPECT_TRUE(goe::read_deck(in, &d, &err)) << err;
  std::fclose(in);
  EXPECT_EQ(d.nn, 5);
  EXPECT_EQ(d.g2g1_step, 0.3f);
}

}  // namespace
