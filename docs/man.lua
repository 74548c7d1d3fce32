-- Turns a program's reference (docs/NAME.md) into its manual page with
-- pandoc: section headings in capitals, as manual pages write them, and
-- links reduced to their text (a manual page has nowhere to point them).
function Header(header)
  if header.level == 1 then
    return pandoc.walk_block(header, {
      Str = function(s) return pandoc.Str(pandoc.text.upper(s.text)) end,
    })
  end
end

function Link(link)
  return link.content
end
