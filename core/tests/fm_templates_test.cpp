// The context-menu entry texts: name forms, quoting of program paths, and the
// exact bytes of every entry file.
#include "desktop/fm_templates.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zintavel::fm {
namespace {

// The first path is what every Open entry runs and the second is what each preset entry runs with
// process --preset=; with no preset names, kNone yields only the Open entry in each format.
const EntryInputs kNone{"/usr/bin/zintavel-gtk", "/usr/bin/zintavel", {}};
// One preset whose name holds a space, so each format must quote it in its own way.
const EntryInputs kOne{"/usr/bin/zintavel-gtk", "/usr/bin/zintavel", {"Blog Photos"}};

// Each row gives a name and its expected XML text, Python string body, menu item id and file slug.
// For "Fish & Chips <2x>", the XML form escapes & < and >, the id turns spaces into underscores,
// and the slug lower-cases and turns spaces into dashes.
TEST(FmNameForms, EachFormOfAName) {
    struct Case {
        std::string name, xml, script, id, slug;
    };
    // The metacharacter row comes out unchanged in all four forms, so none of them does shell
    // quoting. '/' is replaced only in the slug. A carriage return becomes &#13; in XML, \x0d in
    // the Python and id forms, and stays as it is in the slug.
    const std::vector<Case> cases = {
        {"Blog Photos", "Blog Photos", "Blog Photos", "Blog_Photos", "blog-photos"},
        {"Fish & Chips <2x>", "Fish &amp; Chips &lt;2x&gt;", "Fish & Chips <2x>",
         "Fish_&_Chips_<2x>", "fish-&-chips-<2x>"},
        {"Tom's \\ \"set\"", "Tom's \\ &quot;set&quot;", "Tom\\'s \\\\ \"set\"",
         "Tom\\'s_\\\\_\"set\"", "tom's-\\-\"set\""},
        {"Ελληνικά 2", "Ελληνικά 2", "Ελληνικά 2", "Ελληνικά_2", "ελληνικά-2"},
        {"$`;|*?#~", "$`;|*?#~", "$`;|*?#~", "$`;|*?#~", "$`;|*?#~"},
        {"Web/Print", "Web/Print", "Web/Print", "Web/Print", "web-print"},
        {"a\rb", "a&#13;b", "a\\x0db", "a\\x0db", "a\rb"},
    };
    for (const auto& c : cases) {
        // Tags any failure with the name being checked, since all rows share one test.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xml_form(c.name), c.xml);
        EXPECT_EQ(script_form(c.name), c.script);
        EXPECT_EQ(item_id(c.name), c.id);
        EXPECT_EQ(slug(c.name), c.slug);
    }
}

TEST(FmNameForms, ControlCharactersNeverSurvive) {
    // Newline, carriage return, tab and DEL each become one space. That is why "\r\t" gives two
    // spaces between "Break" and "X".
    EXPECT_EQ(clean_name("Line\nBreak\r\tX\x7f"), "Line Break  X ");
    // U+0085 is two bytes in UTF-8 but turns into a single space.
    EXPECT_EQ(clean_name("a\xc2\x85z"), "a z");           // NEL
    EXPECT_EQ(clean_name("a\xef\xbf\xbfz"), "a z");       // U+FFFF
    // An invalid byte becomes U+FFFD rather than being dropped.
    EXPECT_EQ(clean_name("bad\xff"), "bad\xef\xbf\xbd");  // lossy
    // In the Python form, control bytes become \x plus two lower-case hex digits, and a quote gets
    // a backslash.
    EXPECT_EQ(script_form("a\nb\x01'"), "a\\x0ab\\x01\\'");
}

TEST(FmNameForms, SlugsAreDistinctAndBounded) {
    // "blog photos" and "Blog-Photos" both slug to blog-photos, the same as the first name.
    // "blog-photos-2" is already taken by a later input, so the duplicates get -3 and -4. The
    // output keeps the input order, one slug per input.
    EXPECT_EQ(unique_slugs({"Blog Photos", "blog photos", "Blog-Photos", "blog-photos-2", "x"}),
              (std::vector<std::string>{"blog-photos", "blog-photos-3", "blog-photos-4",
                                        "blog-photos-2", "x"}));
    // 300 ASCII letters are cut to exactly 200 bytes.
    const std::string long_name(300, 'a');
    EXPECT_EQ(slug(long_name).size(), 200u);
    // Cut on a character boundary.
    const std::string greek = slug(std::string(99, 'a') + std::string(60, ' ') + "ααααααα");
    // This input puts two-byte Greek letters near the 200-byte limit. The result must fit within
    // 200 bytes and be its own slug, so slugging it again changes nothing.
    EXPECT_LE(greek.size(), 200u);
    EXPECT_EQ(greek, slug(greek));
}

// exec_argument is the Exec-line form and shell_argument the /bin/sh form. A path with a space,
// parenthesis or quote is double-quoted in the first and single-quoted in the second, with each '
// written as '\''.
TEST(FmQuoting, ProgramPathsPerFormat) {
    struct Case {
        std::string path, exec, shell;
    };
    // Take "/x/$HOME`id`\"q\\" as an example. Exec quoting puts a backslash before $ ` " and \,
    // then key file escaping doubles every backslash, which gives \\$HOME, \\`, \\" and four
    // backslashes at the end. In both forms % is doubled to %%, so "%F" in a path is never read as
    // a field code.
    const std::vector<Case> cases = {
        {"/usr/bin/zintavel", "/usr/bin/zintavel", "/usr/bin/zintavel"},
        {"/opt/My App (1)/zintavel", "\"/opt/My App (1)/zintavel\"", "'/opt/My App (1)/zintavel'"},
        {"/x/$HOME`id`\"q\\", "\"/x/\\\\$HOME\\\\`id\\\\`\\\\\"q\\\\\\\\\"", "'/x/$HOME`id`\"q\\'"},
        {"/it's", "\"/it's\"", "'/it'\\''s'"},
        {"/p/100%F", "/p/100%%F", "'/p/100%%F'"},
        {"/a\nb", "\"/a\\nb\"", "'/a\nb'"},
        {"", "\"\"", "''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Both forms are checked for the same path.
        EXPECT_EQ(exec_argument(c.path), c.exec);
        EXPECT_EQ(shell_argument(c.path), c.shell);
    }
    // Key file values write a leading space as \s and double each backslash.
    EXPECT_EQ(keyfile_value(" a\\b"), "\\sa\\\\b");
}

// Quote=single governs only how Nemo writes each %F path. The preset's own argument is
// double-quoted inside Exec.
TEST(FmEntryFiles, Nemo) {
    const std::string common =
        "Icon-Name=applications-graphics-symbolic\n"
        "Selection=Any\n"
        "Extensions=jpg;jpeg;png;webp;avif;gif;tiff;tif;bmp;dir;\n"
        "Mimetypes=image/*;\n";
    EXPECT_EQ(nemo_open_action(kNone),
              "[Nemo Action]\n"
              "Name=Open in Zintavel...\n"
              "Comment=Process images with Zintavel\n"
              "Exec=/usr/bin/zintavel-gtk %F\n"
              "Quote=single\n" +
                  common);
    EXPECT_EQ(nemo_preset_action(kOne, "Blog Photos"),
              "[Nemo Action]\n"
              "Name=Zintavel: Blog Photos\n"
              "Comment=Process with Blog Photos preset\n"
              "Exec=/usr/bin/zintavel process \"--preset=Blog Photos\" %F\n"
              "Quote=single\n" +
                  common);
    // File names take the form zintavel-preset-<index>-<slug>.nemo_action.
    EXPECT_EQ(nemo_preset_file_names(kOne),
              std::vector<std::string>{"zintavel-preset-0-blog-photos.nemo_action"});
    // Names stay as stored apart from the escapes the key file and Nemo's
    // tokens need; a line break cannot add a key.
    EXPECT_EQ(nemo_preset_action(kOne, "50% \\ %F\n[x]\nExec=rm"),
              "[Nemo Action]\n"
              "Name=Zintavel: 50%% \\\\ %%F [x] Exec=rm\n"
              "Comment=Process with 50%% \\\\ %%F [x] Exec=rm preset\n"
              "Exec=/usr/bin/zintavel process \"--preset=50%% \\\\\\\\ %%F\\n[x]\\nExec=rm\" %F\n"
              "Quote=single\n" +
                  common);
    // A leading dash stays the option's value.
    EXPECT_NE(
        nemo_preset_action(kOne, "-x").find("Exec=/usr/bin/zintavel process --preset=-x %F\n"),
        std::string::npos);
}

// Every action block ends with the same tail: any name matches, on image files and on folders.
TEST(FmEntryFiles, Thunar) {
    const std::string tail =
        "    <patterns>*</patterns>\n"
        "    <image-files/>\n"
        "    <directories/>\n"
        "</action>\n";
    const std::string open =
        "  <action>\n"
        "    <icon>applications-graphics-symbolic</icon>\n"
        "    <name>Open in Zintavel...</name>\n"
        "    <unique-id>zintavel-open</unique-id>\n"
        "    <command>/usr/bin/zintavel-gtk %F</command>\n"
        "    <description>Process images with Zintavel</description>\n" +
        tail;
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n";
    // Without presets, the document holds only the Open action.
    EXPECT_EQ(thunar_actions_xml(kNone), head + open + "</actions>\n");
    EXPECT_EQ(thunar_actions_xml(kOne),
              head + open +
                  "  <action>\n"
                  "    <icon>applications-graphics-symbolic</icon>\n"
                  "    <name>Zintavel: Blog Photos</name>\n"
                  "    <unique-id>zintavel-preset-0</unique-id>\n"
                  "    <command>/usr/bin/zintavel process '--preset=Blog Photos' %F</command>\n"
                  "    <description>Process with Blog Photos preset</description>\n" +
                  tail + "</actions>\n");
    // Odd inputs: both program paths and the preset names carry XML and shell characters, and one
    // preset holds a bell byte.
    const EntryInputs odd{"/o/a&b <c>", "/o/it's 5%", {"Fish & Chips <2x>", "bell\x07", "it's 5%"}};
    const std::string blocks = thunar_action_blocks(odd);
    // The command is shell-quoted first and XML-escaped after, so & < > show up as entities inside
    // the single quotes.
    EXPECT_NE(blocks.find("<command>'/o/a&amp;b &lt;c&gt;' %F</command>"), std::string::npos);
    EXPECT_NE(blocks.find("<name>Zintavel: Fish &amp; Chips &lt;2x&gt;</name>"), std::string::npos);
    EXPECT_NE(
        blocks.find("<command>'/o/it'\\''s 5%%' process '--preset=Fish &amp; Chips &lt;2x&gt;' "
                    "%F</command>"),
        std::string::npos);
    EXPECT_NE(blocks.find("process '--preset=it'\\''s 5%%' %F</command>"), std::string::npos);
    // XML cannot carry a bell: that preset gets no action, the others keep
    // their ids.
    EXPECT_EQ(blocks.find("bell"), std::string::npos);
    // The trailing "<" makes this match the end of the unique-id, not the start of a longer id
    // such as zintavel-preset-10. The bell preset keeps index 1 unused.
    EXPECT_EQ(blocks.find("zintavel-preset-1<"), std::string::npos);
    EXPECT_NE(blocks.find("zintavel-preset-2<"), std::string::npos);
    EXPECT_NE(blocks.find("<description>Process with Fish &amp; Chips &lt;2x&gt; preset"),
              std::string::npos);
}

// What each Dolphin command starts with: sh, which runs the program named
// by the next argument.
const std::string kDolphinSh = R"(sh -c "exec \\"\\$0\\" \\"\\$@\\"" )";

// Each Exec starts with sh, so the program word that KIO checks is sh, found on PATH. The real
// program then reaches sh as $0 and the paths as $@.
TEST(FmEntryFiles, Dolphin) {
    const std::string head =
        "[Desktop Entry]\n"
        "Type=Service\n"
        "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
        "MimeType=image/jpeg;image/png;image/webp;image/avif;image/gif;image/tiff;image/bmp;"
        "inode/directory;\n";
    const std::string rest =
        "X-KDE-Submenu=Process with Zintavel\n"
        "Icon=applications-graphics-symbolic\n"
        "\n"
        "[Desktop Action Open]\n"
        "Name=Open in Zintavel...\n"
        "Icon=applications-graphics-symbolic\n"
        "Exec=" +
        kDolphinSh +
        "/usr/bin/zintavel-gtk %F\n"
        "\n";
    EXPECT_EQ(dolphin_service_menu(kNone), head + "Actions=Open;\n" + rest);
    // With presets, the Actions list has no trailing ';'. Without them it ends with "Open;".
    EXPECT_EQ(dolphin_service_menu(kOne), head + "Actions=Open;Preset0\n" + rest +
                                              "[Desktop Action Preset0]\n"
                                              "Name=Blog Photos\n"
                                              "Icon=applications-graphics-symbolic\n"
                                              "Exec=" +
                                              kDolphinSh +
                                              "/usr/bin/zintavel process \"--preset=Blog "
                                              "Photos\" %F\n"
                                              "\n");
    // The program path holds a space, one preset has a leading space and a trailing backslash, and
    // one preset has a line break followed by a key.
    const EntryInputs three{"g", "/opt/My App/zintavel", {"a", " b\\", "c\nName=x"}};
    const std::string text = dolphin_service_menu(three);
    EXPECT_NE(text.find("Actions=Open;Preset0;Preset1;Preset2\n"), std::string::npos);
    // A leading space is written as \s and the backslash is doubled.
    EXPECT_NE(text.find("[Desktop Action Preset1]\nName=\\sb\\\\\n"), std::string::npos);
    // The line break becomes a space, so "Name=x" cannot start a second key.
    EXPECT_NE(text.find("[Desktop Action Preset2]\nName=c Name=x\n"), std::string::npos);
    // The path with a space is double-quoted, and the line break survives as a \n escape inside
    // the quoted preset argument.
    EXPECT_NE(text.find("Exec=" + kDolphinSh +
                        "\"/opt/My App/zintavel\" process \"--preset=c\\nName=x\" %F\n"),
              std::string::npos);
}

// Guards the order Dolphin and Nemo show: Dolphin sorts the action ids as
// text, Nemo 5.6 the action files by their names, so with more than ten
// presets the numbers carry leading zeros up to one width. Nemo once listed
// the files by their slugs: built-in and user presets mixed, and a name
// whose slug is empty first.
TEST(FmEntryFiles, DolphinIdsAndNemoFilesSortInListOrder) {
    // These counts cover each change of index width: 10 presets still fit one digit, 11 and 12
    // need two, and 101 needs three.
    for (const size_t count : {1u, 10u, 11u, 12u, 101u}) {
        SCOPED_TRACE(count);
        EntryInputs in{"g", "p", {}};
        for (size_t i = 0; i < count; ++i)
            in.preset_names.push_back("Preset name " + std::to_string(i));
        // User presets after the built-ins, whatever their names sort as.
        const std::vector<std::string> users = {"", "Zebra", "aardvark", "Blog Photos"};
        // The last presets get user names that would sort before "Preset name", including an empty
        // one. The k < count bound keeps the single-preset case to one replacement, at index 0.
        for (size_t k = 0; k < users.size() && k < count; ++k)
            in.preset_names[count - 1 - k] = users[k];
        const std::vector<std::string> files = nemo_preset_file_names(in);
        ASSERT_EQ(files.size(), count);
        for (size_t i = 0; i < count; ++i)
            EXPECT_TRUE(files[i].starts_with("zintavel-preset-") &&
                        files[i].ends_with(".nemo_action"))
                << files[i];
        std::vector<std::string> sorted_files = files;
        std::sort(sorted_files.begin(), sorted_files.end());
        // Sorting the file names must leave them in list order.
        EXPECT_EQ(sorted_files, files);
        const std::string text = dolphin_service_menu(in);
        // 14 is the length of "\nActions=Open;" (1 + 8 + 4 + 1), so at points to the first preset
        // id.
        const size_t at = text.find("\nActions=Open;") + 14;
        // Since count is at least 1, the line has no trailing ';' and the split gives no empty
        // last id.
        gchar** ids = g_strsplit(text.substr(at, text.find('\n', at) - at).c_str(), ";", -1);
        std::vector<std::string> listed(ids, ids + g_strv_length(ids));
        g_strfreev(ids);
        ASSERT_EQ(listed.size(), count);
        std::vector<std::string> sorted = listed;
        std::sort(sorted.begin(), sorted.end());
        // Sorted as text, the ids must match their listed order.
        EXPECT_EQ(sorted, listed);
        // Each id's group is there and names the preset in its place.
        for (size_t i = 0; i < count; ++i)
            EXPECT_NE(
                text.find("[Desktop Action " + listed[i] + "]\nName=" + in.preset_names[i] + "\n"),
                std::string::npos)
                << listed[i];
    }
}

// The expected script calls Popen with argument lists, so no shell sees the paths. Both handlers
// build the path list the same way.
TEST(FmEntryFiles, Nautilus) {
    const std::string head =
        "import subprocess\n"
        "from gi.repository import Nautilus, GObject\n"
        "\n"
        "class ZintavelExtension(GObject.GObject, Nautilus.MenuProvider):\n"
        "    def get_file_items(self, files):\n"
        "        if not files:\n"
        "            return []\n"
        "\n"
        "        # Only show for image files\n"
        "        image_mimes = ['image/jpeg', 'image/png', 'image/webp', 'image/avif', "
        "'image/gif', 'image/tiff', 'image/bmp']\n"
        "        valid = [f for f in files if f.get_mime_type() in image_mimes or "
        "f.is_directory()]\n"
        "        if not valid:\n"
        "            return []\n"
        "\n"
        "        top = Nautilus.MenuItem(\n"
        "            name='Zintavel::Menu',\n"
        "            label='Process with Zintavel',\n"
        "            icon='applications-graphics-symbolic',\n"
        "        )\n"
        "\n"
        "        submenu = Nautilus.Menu()\n"
        "        top.set_submenu(submenu)\n"
        "\n"
        "        # Open in Zintavel (wizard)\n"
        "        open_item = Nautilus.MenuItem(\n"
        "            name='Zintavel::Open',\n"
        "            label='Open in Zintavel...',\n"
        "        )\n"
        "        open_item.connect('activate', self._on_open, files)\n"
        "        submenu.append_item(open_item)\n"
        "\n"
        "        # Separator via disabled item\n"
        "        sep = Nautilus.MenuItem(\n"
        "            name='Zintavel::Sep',\n"
        "            label='---',\n"
        "            sensitive=False,\n"
        "        )\n"
        "        submenu.append_item(sep)\n"
        "\n"
        "        # Preset items\n";
    const std::string paths =
        "        paths = [f.get_location().get_path() for f in files if f.get_location() and "
        "f.get_location().get_path()]\n";
    const std::string tail =
        "\n"
        "        return [top]\n"
        "\n"
        "    def _on_open(self, menu, files):\n" +
        paths +
        "        subprocess.Popen(['/usr/bin/zintavel-gtk'] + paths)\n"
        "\n"
        "    def _on_preset(self, menu, preset_name, files):\n" +
        paths +
        "        subprocess.Popen(['/usr/bin/zintavel', 'process', '--preset=' + preset_name] + "
        "paths)\n";
    EXPECT_EQ(nautilus_extension(kNone), head + tail);
    // Each preset adds one item block between the separator and the return.
    EXPECT_EQ(nautilus_extension(kOne), head +
                                            "        item = Nautilus.MenuItem(\n"
                                            "            name='Zintavel::Preset::Blog_Photos',\n"
                                            "            label='Blog Photos',\n"
                                            "        )\n"
                                            "        item.connect('activate', self._on_preset, "
                                            "'Blog Photos', files)\n"
                                            "        submenu.append_item(item)\n"
                                            "\n" +
                                            tail);
    // Odd inputs: quotes and backslashes in both program paths, and a preset name with a quote and
    // a line break.
    const std::string odd = nautilus_extension({"/o/it's", "/o/a\\b", {"Tom's\nset"}});
    // In the id the line break becomes an underscore, and the quote gets a backslash.
    EXPECT_NE(odd.find("name='Zintavel::Preset::Tom\\'s_set',\n"), std::string::npos);
    // The label shows the line break as a space.
    EXPECT_NE(odd.find("label='Tom\\'s set',\n"), std::string::npos);
    // The value passed to the handler keeps the line break as \x0a, so the process call receives
    // the name as stored.
    EXPECT_NE(odd.find("self._on_preset, 'Tom\\'s\\x0aset', files)"), std::string::npos);
    EXPECT_NE(odd.find("Popen(['/o/it\\'s'] + paths)"), std::string::npos);
    EXPECT_NE(odd.find("Popen(['/o/a\\\\b', 'process',"), std::string::npos);
}

// The entry files are templates with @KEY@ placeholders; a name or path that
// looks like one must come out as written, never filled in.
TEST(FmEntryFiles, PlaceholderLookalikesStayText) {
    // Every input text looks like a template placeholder. Each one must appear literally in the
    // output and must never be replaced.
    const EntryInputs in{"/o/@PROCESS_COMMAND@", "/p/@OPEN_COMMAND@", {"@NAME@ @PRESET_ITEMS@"}};
    struct Case {
        std::string file, text, name;
    };
    const std::vector<Case> cases = {
        {"nemo", nemo_preset_action(in, in.preset_names[0]),
         "Name=Zintavel: @NAME@ @PRESET_ITEMS@\n"},
        {"thunar", thunar_actions_xml(in), "<name>Zintavel: @NAME@ @PRESET_ITEMS@</name>"},
        {"dolphin", dolphin_service_menu(in), "Name=@NAME@ @PRESET_ITEMS@\n"},
        {"nautilus", nautilus_extension(in), "label='@NAME@ @PRESET_ITEMS@',"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_NE(c.text.find(c.name), std::string::npos);
        EXPECT_NE(c.text.find("/p/@OPEN_COMMAND@"), std::string::npos);
    }
    // The open action shows that the first path is what Open runs, also unchanged.
    EXPECT_NE(nemo_open_action(in).find("Exec=/o/@PROCESS_COMMAND@ %F\n"), std::string::npos);
}

// Nine presets give nine entries per format: Thunar counts ten actions because its Open action is
// included.
TEST(FmEntryFiles, NineBuiltInsGiveNineEntriesEach) {
    EntryInputs in{"g", "p", {}};
    for (int i = 0; i < 9; ++i)
        in.preset_names.push_back("P" + std::to_string(i));
    // Counts occurrences, restarting the search one byte after each match.
    const auto count = [](const std::string& text, std::string_view what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(nemo_preset_file_names(in).size(), 9u);
    EXPECT_EQ(count(thunar_actions_xml(in), "<action>"), 10u);
    // The leading newline and indent count only preset items, not the top, Open or separator
    // items.
    EXPECT_EQ(count(nautilus_extension(in), "\n        item = Nautilus.MenuItem("), 9u);
    EXPECT_NE(dolphin_service_menu(in).find(
                  "Actions=Open;Preset0;Preset1;Preset2;Preset3;Preset4;Preset5;Preset6;Preset7;"
                  "Preset8\n"),
              std::string::npos);
}

}  // namespace
}  // namespace zintavel::fm
