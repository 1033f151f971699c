// The whole job done by Polars, for a side-by-side timing: read the address list, keep the
// first record of every group of equal (surname, first name, city) ignoring letter case,
// write the rest as zdvojky-cli writes it (every value quoted, ';', CR LF, UTF-8 with BOM).
// The fastest form measured: a lazy scan, isFirstDistinct over the lower-cased keys, and a
// streaming sink.
//   node polars_dedup.mjs INPUT.csv OUTPUT.csv
import pl from "nodejs-polars";

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  console.error("usage: node polars_dedup.mjs INPUT.csv OUTPUT.csv");
  process.exit(2);
}
const keys = ["příjmení", "jméno", "město"];
pl.scanCSV(input, { sep: ";", quoteChar: '"', inferSchemaLength: 0, encoding: "utf8" })
  .filter(pl.struct(keys.map((k) => pl.col(k).str.toLowerCase())).isFirstDistinct())
  .sinkCSV(output, {
    separator: ";",
    quoteStyle: "always",
    lineTerminator: "\r\n",
    includeBom: true,
  })
  .collect();
