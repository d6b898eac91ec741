/*
 * Asks libxml2's character tests about each 16-bit code and prints the matches as C tables of
 * inclusive ranges, one table per character class.
 */
#include <stdio.h>
#include <libxml/chvalid.h>
static void dump(const char* name, int (*f)(unsigned)) {
  printf("const XmlCharRange %s[] = {\n", name);
  int n=0; unsigned start=0; int in=0;
  /* The extra step at 0x10000 counts as no match, which closes a range still open at 0xFFFF. */
  for (unsigned c=0;c<=0x10000;c++){ int v = c<0x10000 && f(c);
    if (v && !in){start=c;in=1;} else if(!v && in){printf("    {0x%04X, 0x%04X},\n",start,c-1);n++;in=0;} }
  printf("};  // %d ranges\n", n);
}
static int base(unsigned c){return xmlIsBaseCharQ(c);} static int ideo(unsigned c){return xmlIsIdeographicQ(c);}
static int comb(unsigned c){return xmlIsCombiningQ(c);} static int dig(unsigned c){return xmlIsDigitQ(c);} static int ext(unsigned c){return xmlIsExtenderQ(c);}
static int letter(unsigned c){return base(c)||ideo(c);}
int main(){dump("kXmlLetters",letter);dump("kXmlDigits",dig);dump("kXmlCombiningChars",comb);dump("kXmlExtenders",ext);}
